/*
 * Reads the performance counter as microseconds since the counter's start.
 */
#include "platform/win32/clock.h"

#include "platform/win32/windows_h.h"

namespace platform::win32 {

std::int64_t CounterMicros() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? std::int64_t(f.QuadPart) : std::int64_t{1};
  }();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const std::int64_t c = counter.QuadPart;
  // Seconds and remainder are scaled apart, since c * 1'000'000 at once would overflow int64 after
  // about 9.2e12 ticks.
  return c / frequency * 1'000'000 + c % frequency * 1'000'000 / frequency;
}

}  // namespace platform::win32
