// The least a step of an X client costs: a program that wakes at the step's pace and puts
// one cell through MIT-SHM, and nothing else (x11_step_figures --pinned).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace bench {

// The floors' pace: on an absolute clock, every 10, 11, 12, 13, 14 ms in turn (the step's
// minimum plus the pauses).
class FloorPace {
 public:
  FloorPace();
  // Sleeps until the next wake-up.
  void Wake();

 private:
  timespec next_{};
  long wakes_ = 0;
};

// Wakes at the floors' pace and puts one w x h cell of
// white onto the root of `display`, flushed, asking for nothing back; counts each put in
// `puts`. Never returns; exits 1 where the display or its MIT-SHM cannot be had.
[[noreturn]] void RunCellFloor(const std::string& display, int w, int h,
                               std::atomic<std::int64_t>* puts);

}  // namespace bench
