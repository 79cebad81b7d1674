// MATE's desktop: marco, compositing on (zaz takes the overlay) and off (zaz draws on the
// root), switched through its settings (GSettings, on dconf) as its settings dialog does.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

namespace {

std::vector<std::string> CompositingManager(const char* value) {
  return {"gsettings", "set", "org.mate.Marco.general", "compositing-manager", value};
}

// Composited as its settings say (on, unless switched off), or never (`--no-composite`). It
// ends at once without its settings schemas (marco-common's, mate-desktop-common's and
// mate-settings-daemon-common's).
xtest::WindowManager Marco(bool composites) {
  std::vector<std::string> argv = {"marco", "--replace"};
  if (!composites) argv.push_back("--no-composite");
  return {
      .name = "marco",
      .argv = argv,
      .composites = composites,
      .compositing_off = CompositingManager("false"),
      .compositing_on = CompositingManager("true"),
      .schemas = {"org.mate.Marco.general", "org.mate.interface", "org.mate.peripherals-mouse"}};
}

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"mate", [] { return std::make_unique<X11WmDesktop>(Marco(true)); }},
          {"mate_root", [] { return std::make_unique<X11WmDesktop>(Marco(false)); }}};
}

}  // namespace e2e
