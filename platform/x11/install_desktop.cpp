// The real program's desktop: the X display named by $DISPLAY.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/x11/x11_desktop.h"

namespace platform {

void InstallDesktop() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    std::fputs("zaz: no X display to fly over: DISPLAY is not set\n", stderr);
    std::exit(1);
  }
  std::string error;
  // Lives until the process ends: the port is used up to the last Halt.
  auto desk = x11::Desktop::Open(name, x11::Options{}, &error);
  if (!desk) {
    std::fprintf(stderr, "zaz: %s\n", error.c_str());
    std::exit(1);
  }
  Install(desk.release());
}

}  // namespace platform
