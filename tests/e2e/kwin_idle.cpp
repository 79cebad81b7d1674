// The idle scenario on KWin: a window of its own with an idle inhibitor inhibits.
#include <memory>

#include "tests/e2e/idle_desktop.h"
#include "tests/e2e/kwin_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/wayland/idle_inhibitor.h"

namespace e2e {
namespace {

class WindowInhibits : public Inhibitor {
 public:
  explicit WindowInhibits(const wltest::Compositor& c) : player_(c) {}
  void Release() override { player_.Release(); }

 private:
  wltest::IdleInhibitor player_;
};

}  // namespace

std::vector<IdleDesktop> IdleDesktops() {
  IdleDesktop kwin;
  kwin.name = "kwin";
  kwin.make = [] { return std::make_unique<KWinDesktop>(); };
  kwin.look = {{0, 0, 1920, 1080}, {}, 2, fixtures::kSlackMs, 10};
  for (const Rect& r : fixtures::kSearchesOverTheOutput) kwin.look.places.push_back({r, r});
  kwin.inhibit = [](E2eDesktop& d) -> std::unique_ptr<Inhibitor> {
    return std::make_unique<WindowInhibits>(dynamic_cast<KWinDesktop&>(d).kwin());
  };
  return {kwin};
}

}  // namespace e2e
