// sway 1.7 offers KDE's idle protocol alone.
#include "tests/fixtures/tool_check.h"
#include "tests/wayland/idle_desktop.h"

namespace idletest {

const Desktop& ThisDesktop() {
  // Built once on the first call; the first field is empty only when both sway and grim are found,
  // otherwise it names whichever is missing, sway checked first.
  static const Desktop sway{!testtools::HaveTool("sway")   ? "no sway"
                            : !testtools::HaveTool("grim") ? "no grim"
                                                           : "",
                            "org_kde_kwin_idle"};
  return sway;
}

// Each call starts a new sway with its single default 1920 x 1080 output.
std::unique_ptr<wltest::Compositor> StartDesktop() {
  return std::make_unique<wltest::SwayServer>();
}

}  // namespace idletest
