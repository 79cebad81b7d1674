// KWin 5.27 offers both idle protocols: the standard one must be taken.
#include "tests/kde/kwin_fixture.h"
#include "tests/wayland/idle_desktop.h"

namespace idletest {

const Desktop& ThisDesktop() {
  const std::string tool = kdetest::MissingTool();
  static const Desktop kwin{tool.empty() ? "" : "no " + tool, "ext_idle_notifier_v1"};
  return kwin;
}

std::unique_ptr<wltest::Compositor> StartDesktop() {
  return std::make_unique<kdetest::KWinServer>();
}

}  // namespace idletest
