// The least a step of an X client costs: a program that wakes at the step's pace and puts
// one cell through MIT-SHM, and nothing else (x11_step_figures --pinned).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace bench {

// Wakes every 10, 11, 12, 13, 14 ms in turn on an absolute clock and puts one w x h cell of
// white onto the root of `display`, flushed, asking for nothing back; counts each put in
// `puts`. Never returns; exits 1 where the display or its MIT-SHM cannot be had.
[[noreturn]] void RunCellFloor(const std::string& display, int w, int h,
                               std::atomic<std::int64_t>* puts);

}  // namespace bench
