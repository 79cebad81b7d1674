// The real program's desktop on Windows: the screen of the session it runs in.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/win32/win32_desktop.h"

namespace platform {

void InstallDesktop() {
  std::string error;
  // Lives until the process ends: the port is used up to the last Halt.
  auto desk = win32::Desktop::Open(&error);
  if (!desk) {
    std::fprintf(stderr, "zaz: %s\n", error.c_str());
    std::exit(1);
  }
  Install(desk.release());
}

}  // namespace platform
