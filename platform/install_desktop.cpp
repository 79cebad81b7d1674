// The real program's desktop, chosen from what the session offers: the X display named by
// $DISPLAY. The backends stay apart; only this file sees them all.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port.h"
#include "platform/x11/x11_desktop.h"

namespace platform {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "zaz: %s\n", why.c_str());
  std::exit(1);
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void InstallDesktop() {
  if (!Set("DISPLAY")) Refuse("no X display to fly over: DISPLAY is not set");
  std::string error;
  // Lives until the process ends: the port is used up to the last Halt.
  auto desk = x11::Desktop::Open(std::getenv("DISPLAY"), x11::Options{}, &error);
  if (!desk) Refuse(error);
  Install(desk.release());
}

}  // namespace platform
