// The real program's desktop, chosen from what the session offers: a Wayland compositor
// with the layer shell where $WAYLAND_DISPLAY names one, else the X display named by
// $DISPLAY. In a Wayland session without the layer shell (GNOME), that X display is the
// session's Xwayland: its root cannot be read, and the X11 backend flies a blind overlay
// there, which the compositor shows above every window. The backends stay apart; only
// this file sees them all.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/x11/x11_desktop.h"
#if ZAZ_WAYLAND
#include "platform/wayland/wayland_desktop.h"
#endif

namespace platform {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "zaz: %s\n", why.c_str());
  std::exit(1);
}

// True where the environment gives `name` a value that is not empty.
bool Named(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void InstallDesktop() {
  std::string error, wayland_error;
  // Each lives until the process ends: the port is used up to the last Halt.
  if (Named("WAYLAND_DISPLAY")) {
#if ZAZ_WAYLAND
    wayland::Refusal refusal{};
    auto desk = wayland::Desktop::Open(nullptr, &error, &refusal);
    if (desk) {
      Install(desk.release());
      return;
    }
    wayland_error = error;
#else
    wayland_error = "this zaz was built without Wayland";
#endif
  }
  if (!Named("DISPLAY")) {
    if (!wayland_error.empty())
      Refuse(wayland_error + ", and no X server (DISPLAY) is there to draw through instead");
    Refuse("no desktop to fly over: neither WAYLAND_DISPLAY nor DISPLAY is set");
  }
  auto desk = x11::Desktop::Open(std::getenv("DISPLAY"), x11::Options{}, &error);
  if (!desk) Refuse(wayland_error.empty() ? error : wayland_error + ", and " + error);
  Install(desk.release());
}

}  // namespace platform
