// The compositor the `zaz --idle` tests run on, one per test program: headless sway
// (tests/wayland) or headless KWin (tests/kde). The tests themselves are the same.
#pragma once

#include <memory>
#include <string>

#include "tests/wayland/sway_fixture.h"

namespace idletest {

struct Desktop {
  std::string missing;   // what this machine lacks to start it; empty where nothing
  const char* protocol;  // the idle notifier zaz must take there
};

const Desktop& ThisDesktop();
// Started afresh for each test, with one output of 1920 x 1080.
std::unique_ptr<wltest::Compositor> StartDesktop();

}  // namespace idletest
