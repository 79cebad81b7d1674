// Cinnamon's desktop: its window manager, muffin, on X (`--x11`), compositing as it always
// does there. It ends at once without its settings schemas (cinnamon-desktop-data's and
// cinnamon-settings-daemon's), and fades a new background in over about 3 s.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

std::vector<DesktopMaker> Desktops() {
  return {{"cinnamon", [] {
             return std::make_unique<X11WmDesktop>(xtest::WindowManager{
                 .name = "muffin",
                 .argv = {"muffin", "--x11", "--replace"},
                 .schemas = {"org.cinnamon.desktop.keybindings.wm",
                             "org.cinnamon.settings-daemon.peripherals.touchscreen"}});
           }}};
}

}  // namespace e2e
