// The Windows desktop's monotonic clock, which the steps are paced by and the overlay times
// its repaints with.
#pragma once

#include <cstdint>

namespace platform::win32 {

// The performance counter in microseconds.
std::int64_t CounterMicros();

}  // namespace platform::win32
