// The clocks of the Linux desktops (X11 and Wayland alike): the monotonic clock the steps are
// paced by, and the time of day in UTC; and the port's timing methods over them, written once.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/port.h"

namespace platform {

// CLOCK_MONOTONIC in microseconds.
std::int64_t MonotonicMicros();
// The time of day in UTC, whatever the local zone.
UtcTime UtcTimeOfDay();
// A span in microseconds as a timespec.
timespec ToTimespec(std::int64_t micros);
// Sleeps until MonotonicMicros() reaches `micros`; a signal only notes itself, and the sleep
// goes on to its end.
void SleepUntil(std::int64_t micros);

// A port whose time is the POSIX clocks: TimeOfDay, NowMicros and the three waits of port.h,
// each over one wait to a deadline that the backend may give its own (to take its server's
// events meanwhile).
class PosixClockPort : public Port {
 public:
  UtcTime TimeOfDay() override { return UtcTimeOfDay(); }
  std::int64_t NowMicros() override { return MonotonicMicros(); }
  void Sleep(std::uint32_t ms) override;
  void WaitUntil(std::int64_t micros) override;
  // One wake-up per step instead of two: a wait to the end of the hold plus the pause.
  void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) override;

 protected:
  // Blocks until MonotonicMicros() reaches `micros` (later than now), taking no message.
  virtual void WaitTill(std::int64_t micros) { SleepUntil(micros); }
};

}  // namespace platform
