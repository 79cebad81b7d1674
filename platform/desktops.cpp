// The one place that sees every backend: the table of desktops and the choice among them.
// In a Wayland session without the layer shell (GNOME), DISPLAY is the session's Xwayland:
// its root cannot be read, and the X11 backend flies a blind overlay there, which the
// compositor shows above every window.
#include "platform/desktops.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include "platform/win32/win32_desktop.h"
#else
#include "platform/x11/x11_desktop.h"
#if ZAZ_WAYLAND
#include "platform/wayland/wayland_desktop.h"
#endif
#endif

namespace platform {

namespace {

// True where the environment gives `name` a value that is not empty.
bool Named(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

#if defined(_WIN32)

bool Always() { return true; }

Port* OpenWin32(win32::Options::Path path, std::string* error) {
  win32::Options options;
  options.path = path;
  return win32::Desktop::Open(options, error).release();
}

// Unasked, the layered overlay where a layered window can be made, else the screen DC.
Port* OpenLayered(bool asked, std::string* error) {
  return OpenWin32(asked ? win32::Options::Path::kLayered : win32::Options::Path::kAuto, error);
}

Port* OpenScreen(bool, std::string* error) {
  return OpenWin32(win32::Options::Path::kScreenDc, error);
}

constexpr DesktopChoice kDesktops[] = {
    {"layered", "layered click-through windows over every other one", true, Always, OpenLayered,
     true, ""},
    {"screen", "straight onto the screen's device context", true, Always, OpenScreen, false, ""},
};

#else

#if ZAZ_WAYLAND
constexpr bool kWaylandBuilt = true;
#else
constexpr bool kWaylandBuilt = false;
#endif

bool WaylandOffered() { return Named("WAYLAND_DISPLAY"); }
bool X11Offered() { return Named("DISPLAY"); }

Port* OpenWayland(bool, std::string* error) {
#if ZAZ_WAYLAND
  wayland::Refusal refusal{};
  return wayland::Desktop::Open(nullptr, error, &refusal).release();
#else
  *error = "this zaz was built without Wayland";
  return nullptr;
#endif
}

Port* OpenX11(bool, std::string* error) {
  const char* display = std::getenv("DISPLAY");
  return x11::Desktop::Open(display ? display : "", x11::Options{}, error).release();
}

constexpr DesktopChoice kDesktops[] = {
    {"wayland", "a compositor with the layer shell at $WAYLAND_DISPLAY", kWaylandBuilt,
     WaylandOffered, OpenWayland, true, ""},
    {"x11", "the X server at $DISPLAY", true, X11Offered, OpenX11, true,
     "no X server (DISPLAY) is there to draw through instead"},
};

#endif

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "zaz: %s\n", why.c_str());
  std::exit(1);
}

// What ZAZ_DESKTOP names, or on Windows what its old spelling ZAZ_WIN32_PATH does; empty
// where neither is set. `variable` is the one that was read.
std::string Asked(const char** variable) {
  *variable = "ZAZ_DESKTOP";
  if (Named("ZAZ_DESKTOP")) return std::getenv("ZAZ_DESKTOP");
#if defined(_WIN32)
  *variable = "ZAZ_WIN32_PATH";
  if (Named("ZAZ_WIN32_PATH")) return std::getenv("ZAZ_WIN32_PATH");
#endif
  return {};
}

[[noreturn]] void RefuseName(const char* variable, const std::string& asked) {
  std::string names;
  for (const DesktopChoice& d : Desktops()) {
    if (!d.built) continue;
    names += std::string(names.empty() ? "" : ", ") + d.name + " (" + d.description + ")";
  }
  Refuse(std::string(variable) + " is \"" + asked + "\", not one of " + names);
}

// The desktop asked for by name, or no desktop.
Port* OpenByName(const char* variable, const std::string& asked) {
  for (const DesktopChoice& d : Desktops()) {
    if (!d.built || asked != d.name) continue;
    std::string error;
    Port* port = d.open(true, &error);
    if (!port) Refuse(error);
    return port;
  }
  RefuseName(variable, asked);
}

// The first desktop the session offers that opens; the refusals said in one line, in order.
Port* OpenOffered() {
  std::string refusals;
  for (const DesktopChoice& d : Desktops()) {
    if (!d.automatic) continue;
    if (!d.available()) {
      if (!refusals.empty() && *d.absent) refusals += std::string(", and ") + d.absent;
      continue;
    }
    std::string error;
    if (Port* port = d.open(false, &error)) return port;
    refusals += (refusals.empty() ? "" : ", and ") + error;
  }
#if !defined(_WIN32)
  if (refusals.empty())
    refusals = "no desktop to fly over: neither WAYLAND_DISPLAY nor DISPLAY is set";
#endif
  Refuse(refusals);
}

}  // namespace

std::span<const DesktopChoice> Desktops() { return kDesktops; }

void InstallDesktop() {
  const char* variable = nullptr;
  const std::string asked = Asked(&variable);
  Install(asked.empty() ? OpenOffered() : OpenByName(variable, asked));
}

}  // namespace platform
