// XFCE's desktop: xfwm4 on a session bus of its own (without one it ends), compositing on,
// switched off and on through its settings (xfconf) as its settings dialog does.
#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {

namespace {

std::vector<std::string> UseCompositing(const char* value) {
  return {"xfconf-query", "-c", "xfwm4", "-p", "/general/use_compositing",
          "-n",           "-t", "bool",  "-s", value};
}

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"xfce", [] {
             return std::make_unique<X11WmDesktop>(
                 xtest::WindowManager{.name = "xfwm4",
                                      .argv = {"xfwm4"},
                                      .compositing_off = UseCompositing("false"),
                                      .compositing_on = UseCompositing("true")});
           }}};
}

}  // namespace e2e
