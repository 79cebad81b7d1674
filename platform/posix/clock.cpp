/*
 * Reads the POSIX monotonic and real-time clocks and builds the port's waits on them, each turning
 * its request into one absolute monotonic deadline handed to WaitTill.
 */
#include "platform/posix/clock.h"

#include <cerrno>

#include "platform/common/pace.h"

namespace platform {

std::int64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

UtcTime UtcTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  return UtcTime{utc.tm_hour, utc.tm_min, utc.tm_sec, int(now.tv_nsec / 1'000'000)};
}

timespec ToTimespec(std::int64_t micros) {
  // Whole seconds go to tv_sec and the rest to nanoseconds: 1'500'000 us gives 1 s and 500'000'000
  // ns.
  return timespec{time_t(micros / 1'000'000), long(micros % 1'000'000) * 1000};
}

void SleepUntil(std::int64_t micros) {
  const timespec until = ToTimespec(micros);
  // clock_nanosleep returns the error number itself; with an absolute deadline, going round again
  // after a signal loses no time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void PosixClockPort::Sleep(std::uint32_t ms) {
  WaitTill(MonotonicMicros() + std::int64_t{ms} * 1000);
}

void PosixClockPort::WaitUntil(std::int64_t micros) {
  // WaitTill expects a later time, so a deadline already reached returns at once.
  if (micros > MonotonicMicros()) WaitTill(micros);
}

void PosixClockPort::HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
  const std::int64_t until = HoldEndUs(not_before, MonotonicMicros(), ms);
  if (until > MonotonicMicros()) WaitTill(until);
}

}  // namespace platform
