// GNOME's idle monitor as an idle source: mutter's org.gnome.Mutter.IdleMonitor on the
// session bus, on GNOME's Wayland and X11 sessions alike (mutter offers no Wayland idle
// protocol, and on X11 its monitor, not the X server, sees the session's input).
//
// The source asks mutter for one idle watch of zaz's idle time, which mutter fires each time
// the session has been still that long; every firing is checked against the idle time
// itself, so a firing left over from before a flight (whose end was input) counts for
// nothing. Inhibition is the session manager's (org.gnome.SessionManager, IsInhibited with
// the idle flag): while an inhibitor holds, no idle is reported, and when the inhibitors
// change the session is looked at again. Where no session manager is on the bus, nothing
// inhibits. Everything arrives as a bus message: nothing here wakes on a timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idle_source.h"

namespace platform::gnome {

// The monitor on the bus named by $DBUS_SESSION_BUS_ADDRESS; nullptr where it is not set,
// cannot be reached, or no one owns org.gnome.Mutter.IdleMonitor there (*why_not says which).
std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not);

}  // namespace platform::gnome
