// The clocks of the Linux desktops (X11 and Wayland alike): the monotonic clock the steps are
// paced by, and the time of day in UTC.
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

}  // namespace platform
