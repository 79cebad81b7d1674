// The pace of a real flight: the whole program (wander mode) on a private Xvfb, through a
// port that passes everything to the X11 backend and notes when each cell reaches the
// screen. Prints the period between consecutive steps of a leg, by the leg's Delay and
// overall (p50, p99, max). The cursor reads as home for N seconds (default 30), then as
// moved away, so the flight ends as a user would end it.
//   usage: x11_step_periods [seconds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/unit1.h"
#include "bench/timed_steps.h"
#include "platform/x11/x11_desktop.h"
#include "tests/x11/x11_fixture.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  static xtest::XvfbServer server;
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  screen.MapWindow(xtest::Rect{0, 150, 590, 600});
  std::string error;
  auto desk = platform::x11::Desktop::Open(server.display(), {}, &error);
  return RunTimed(desk.get(), error, seconds);
}
