// The X server as an idle source, through its screen saver extension (MIT-SCREEN-SAVER).
//
// zaz takes the server's screen saver for itself while it watches: the server's timeout
// becomes zaz's idle time, and zaz's window (1 x 1, input only, so nothing shows) is what
// the server "shows" when the time is up, in place of blanking. The server tells each
// start by an event, so nothing here wakes on a timer; and where a client has suspended
// the screen saver (XScreenSaverSuspend: a video player, a presentation) the server never
// starts it, which no other question to the server reveals: it reports the idle time and
// the saver's state exactly as when nothing is suspended. The server's own timeout and
// settings go back as they were when the source closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idle_source.h"

namespace platform::x11 {

// The display named by $DISPLAY; nullptr where it is not set, cannot be opened, lacks the
// extension or another program holds the server's screen saver (*why_not says which).
std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not);

}  // namespace platform::x11
