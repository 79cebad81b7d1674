// The idle scenario on a Wayland compositor (sway, KWin): a window of its own with an idle
// inhibitor inhibits; frames are looked for all over the output, the banner with them.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/idle_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/wayland/idle_inhibitor.h"

namespace e2e {

class WindowInhibits : public Inhibitor {
 public:
  explicit WindowInhibits(const wltest::Compositor& c) : player_(c) {}
  void Release() override { player_.Release(); }

 private:
  wltest::IdleInhibitor player_;
};

// `Driver` is the compositor's: it offers its compositor().
template <class Driver>
std::vector<IdleDesktop> WaylandIdleDesktops(const std::string& name) {
  IdleDesktop d;
  d.name = name;
  d.make = [] { return std::make_unique<Driver>(); };
  d.look = {{0, 0, 1920, 1080}, {}, 2, fixtures::kSlackMs, 10};
  for (const Rect& r : fixtures::kSearchesOverTheOutput) d.look.places.push_back({r, r});
  d.inhibit = [](E2eDesktop& desktop) -> std::unique_ptr<Inhibitor> {
    return std::make_unique<WindowInhibits>(dynamic_cast<Driver&>(desktop).compositor());
  };
  return {d};
}

}  // namespace e2e
