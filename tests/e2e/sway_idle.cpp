// The idle scenario on sway.
#include "tests/e2e/sway_desktop.h"
#include "tests/e2e/wayland_idle.h"

std::vector<e2e::IdleDesktop> e2e::IdleDesktops() {
  return WaylandIdleDesktops<SwayDesktop>("sway");
}
