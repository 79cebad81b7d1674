// The desktops this build of zaz can fly over, in one table, and the one chooser of them.
// ZAZ_DESKTOP=NAME asks for one by name; without it the first the session offers is taken
// (on Linux Wayland, then X11; on Windows the layered overlay, which falls back to the
// screen DC by itself). A new desktop is a row here and a backend folder (start from
// platform/sim).
#pragma once

#include <span>
#include <string>

#include "platform/port.h"

namespace platform {

struct DesktopChoice {
  const char* name;         // as ZAZ_DESKTOP names it
  const char* description;  // one line, for the list of names
  // True where this build has the backend: only those can be asked for by name.
  bool built;
  // True where the session offers it (its display is named); the choice without a name
  // tries only these.
  bool (*available)();
  // Opens the desktop, `asked` where it was asked for by name; null with the reason in
  // `error` (one line). The port lives until the process ends.
  Port* (*open)(bool asked, std::string* error);
  // Tried by the choice without a name (the layered overlay's own fallback is the screen
  // DC, which is not tried again).
  bool automatic;
  // Said after an earlier desktop's refusal where this one is not offered.
  const char* absent;
};

// Every row of this build, in the order the choice without a name tries them.
std::span<const DesktopChoice> Desktops();

}  // namespace platform
