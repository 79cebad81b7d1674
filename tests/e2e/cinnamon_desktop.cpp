// Cinnamon's desktop: its window manager, muffin, on X (`--x11`), compositing as it always
// does there. Its settings schemas (cinnamon-settings-daemon's, muffin's) must be installed,
// or it ends at once. It fades a new background in over about 3 s.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

std::vector<DesktopMaker> Desktops() {
  return {{"cinnamon", [] {
             return std::make_unique<X11WmDesktop>(xtest::WindowManager{
                 "muffin", {"muffin", "--x11", "--replace"}, true, 300, {}, {}});
           }}};
}

}  // namespace e2e
