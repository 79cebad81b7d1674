// The idle scenario on sway: a window of its own with an idle inhibitor inhibits.
#include <memory>

#include "tests/e2e/idle_desktop.h"
#include "tests/e2e/sway_desktop.h"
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
  IdleDesktop sway;
  sway.name = "sway";
  sway.make = [] { return std::make_unique<SwayDesktop>(); };
  sway.look = {{0, 0, 1920, 1080}, {}, 2, fixtures::kSlackMs, 10};
  for (const Rect& r : fixtures::kSearchesOverTheOutput) sway.look.places.push_back({r, r});
  sway.inhibit = [](E2eDesktop& d) -> std::unique_ptr<Inhibitor> {
    return std::make_unique<WindowInhibits>(dynamic_cast<SwayDesktop&>(d).sway());
  };
  return {sway};
}

}  // namespace e2e
