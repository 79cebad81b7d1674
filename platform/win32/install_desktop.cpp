// The real program's desktop on Windows: the screen of the session it runs in. The layered
// overlay where a layered window can be made, else the screen DC; ZAZ_WIN32_PATH=screen or
// =layered asks for one of them (the tests fly both).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/win32/win32_desktop.h"

namespace platform {

void InstallDesktop() {
  std::string error;
  win32::Options options;
  const char* path = std::getenv("ZAZ_WIN32_PATH");
  const std::string asked = path ? path : "";
  if (asked == "screen") {
    options.path = win32::Options::Path::kScreenDc;
  } else if (asked == "layered") {
    options.path = win32::Options::Path::kLayered;
  } else if (!asked.empty()) {
    std::fprintf(stderr, "zaz: ZAZ_WIN32_PATH is \"%s\", not screen or layered\n", asked.c_str());
    std::exit(1);
  }
  // Lives until the process ends: the port is used up to the last Halt.
  auto desk = win32::Desktop::Open(options, &error);
  if (!desk) {
    std::fprintf(stderr, "zaz: %s\n", error.c_str());
    std::exit(1);
  }
  Install(desk.release());
}

}  // namespace platform
