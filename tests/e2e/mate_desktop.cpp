// MATE's desktop: marco, compositing on (zaz takes the overlay) and off (zaz draws on the
// root), switched through its settings (GSettings, on dconf) as its settings dialog does.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

namespace {

std::vector<std::string> CompositingManager(const char* value) {
  return {"gsettings", "set", "org.mate.Marco.general", "compositing-manager", value};
}

xtest::WindowManager Marco(const char* compositing) {
  return {"marco",
          {"marco", compositing, "--replace"},
          std::string(compositing) == "--composite",
          500,
          CompositingManager("false"),
          CompositingManager("true")};
}

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"mate", [] { return std::make_unique<X11WmDesktop>(Marco("--composite")); }},
          {"mate_root", [] { return std::make_unique<X11WmDesktop>(Marco("--no-composite")); }}};
}

}  // namespace e2e
