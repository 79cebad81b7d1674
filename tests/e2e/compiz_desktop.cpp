// The scenario on compiz 0.8, compositing a private Xvfb through its software GLX, with the
// plugins a desktop of it runs named on its command line (no settings daemon to load them).
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

std::vector<DesktopMaker> Desktops() {
  return {{"compiz", [] {
             return std::make_unique<X11WmDesktop>(WmDesktopCase{
                 "compiz", {"compiz", "--replace", "move", "resize", "place", "decoration"}});
           }}};
}

}  // namespace e2e
