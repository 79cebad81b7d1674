// MATE's desktop: marco, compositing on (zaz takes the overlay) and off (zaz draws on the
// root), switched through its settings (GSettings, on dconf) as its settings dialog does.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

namespace {

std::vector<std::string> CompositingManager(const char* value) {
  return {"gsettings", "set", "org.mate.Marco.general", "compositing-manager", value};
}

// Composited as its settings say (on, unless switched off), or never (`--no-composite`).
xtest::WindowManager Marco(bool composites) {
  std::vector<std::string> argv = {"marco", "--replace"};
  if (!composites) argv.push_back("--no-composite");
  xtest::WindowManager wm{"marco", argv, composites, 300, {}, {}};
  wm.compositing_off = CompositingManager("false");
  wm.compositing_on = CompositingManager("true");
  return wm;
}

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"mate", [] { return std::make_unique<X11WmDesktop>(Marco(true)); }},
          {"mate_root", [] { return std::make_unique<X11WmDesktop>(Marco(false)); }}};
}

}  // namespace e2e
