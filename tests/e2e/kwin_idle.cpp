// The idle scenario on KWin.
#include "tests/e2e/kwin_desktop.h"
#include "tests/e2e/wayland_idle.h"

std::vector<e2e::IdleDesktop> e2e::IdleDesktops() {
  return WaylandIdleDesktops<KWinDesktop>("kwin");
}
