// The screen saver's loop: wait for the session to go idle, fly one flight, wait for it to
// end, wait again. A flight is its own process, so each starts afresh (home box, banner,
// seed); the watcher only starts it, waits and, on a signal, passes the end on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/idle_source.h"

namespace saver {

// The idle source is the platform's: each desktop implements it beside its backend.
using platform::IdleEvent;
using platform::IdleSource;
using platform::OpenIdleSource;

struct FlightEnd {
  bool woken = false;  // the wake-up came during the flight; it was ended and waited for
  bool ok = false;     // the flight ended with status 0
  std::string how;     // otherwise, how it ended: "exit status 1", "could not start: ..."
  std::int64_t ran_ms = 0;
};

class Flights {
 public:
  virtual ~Flights() = default;
  // Starts one flight and waits for it to end, or for `wake_fd` to become readable: then
  // the flight is told to end, is waited for, and the end has `woken` set.
  virtual FlightEnd Fly(int wake_fd) = 0;
};

// A flight that fails within this long of its start failed "at once": a desktop that
// refuses zaz, not a flight that went wrong on the way.
constexpr std::int64_t kAtOnceMs = 2000;

// Runs until a signal (status 0), the desktop going away (0) or two flights in a row that
// fail at once (1). Each failed flight is reported on `report` in one line.
int Watch(IdleSource& source, Flights& flights, int wake_fd, std::FILE* report);

}  // namespace saver
