// The scenario on a headless Weston of its own, zaz on its Xwayland.
#include "tests/e2e/weston_desktop.h"

#include <algorithm>

#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

constexpr Point kHome = fixtures::kHome;

Capabilities WestonCapabilities() {
  Capabilities c;
  std::vector<fixtures::Place> places;
  // Below the panel and the window's title bar.
  for (Rect r : fixtures::kSearchesOverTheOutput) {
    const int top = std::max(r.y, 80);
    r.h -= top - r.y;
    r.y = top;
    places.push_back({r, r});
  }
  c.first.watch = {{0, 0, westontest::kWidth, westontest::kHeight}, places, 2, 45'000};
  c.first.banner_by_then = true;
  c.first.banner_wait_ms = 5'000;
  // The pointer's first motion is where zaz takes its home: 20 pixels inside the box it
  // would have had. No click: the Xwayland gives the test's XTest buttons to an X window
  // only where Weston has given its pointer focus there, and a headless Weston's seat has no
  // pointer (the click through the overlay is X's own, proved on the X11 desktops). A move
  // the exit watch took
  // for one would end zaz once the leg in flight is over: up to 724 steps of about 14 ms.
  c.home = HomeMove{{kHome.x + 20, kHome.y}, false, 12'000};
  c.away = {kHome.x - 300, kHome.y + 300};
  // The overlay goes with zaz: only the panel's clock may differ.
  c.may_differ = {WestonDesktop::kPanel};
  return c;
}

}  // namespace

WestonDesktop::WestonDesktop() : can_(WestonCapabilities()) {}

WestonDesktop::~WestonDesktop() {
  client_.reset();
  weston_.reset();
}

void WestonDesktop::Start() {
  ZAZ_SKIP_OR_FAIL_IF(westontest::Missing(true));
  weston_ = std::make_unique<westontest::WestonServer>(true);
  // Its desktop, once its shell has drawn the background and the panel: two looks agree.
  Image last;
  for (int tries = 0; tries < 50; ++tries) {
    fixtures::SleepMs(200);
    bare_ = weston_->GrabAll();
    if (!last.px.empty() && fixtures::ChangedOutside(bare_, last, {kPanel}).empty()) break;
    last = bare_;
  }
  client_ = std::make_unique<westontest::XClient>(weston_->x_display());
  client_->OpenWindow();
  client_->MovePointer(kHome.x, kHome.y);
  // Weston shows the window once it has maximised it, in a frame of its own: the desktop is
  // as it shows once two looks agree (its clock aside) with the window's pattern inside a
  // frame's width of the output's edges, below the panel and a title bar.
  last = {};
  std::string wrong = "not looked at";
  for (int tries = 0; tries < 60 && !wrong.empty(); ++tries) {
    fixtures::SleepMs(200);
    shows_ = weston_->GrabAll();
    wrong = last.px.empty() ? "first look"
                            : fixtures::ChangedOutside(shows_, last, {WestonDesktop::kPanel});
    last = shows_;
    if (!wrong.empty()) continue;
    wrong = "the window does not show its pattern";
    for (int oy = 0; oy < 100 && !wrong.empty(); ++oy)
      for (int ox = 0; ox < 20 && !wrong.empty(); ++ox) {
        bool all = true;
        for (int y = 100; all && y < westontest::kHeight - 20; ++y)
          for (int x = 20; all && x < westontest::kWidth - 20; ++x)
            all = shows_.At(x, y) == fixtures::WindowPattern(x - ox, y - oy);
        if (all) wrong.clear();
      }
  }
  ASSERT_EQ(wrong, "") << "the screen is in " << Save(shows_, "start")
                       << "; weston's log: " << weston_->log();
}

void WestonDesktop::Sync() {
  // Weston composes the overlay's going at its next repaint: handled once two looks agree.
  client_->Sync();
  Image last = weston_->GrabAll();
  fixtures::WaitFor(
      [&] {
        Image now = weston_->GrabAll();
        const bool same = fixtures::ChangedOutside(now, last, {kPanel}).empty();
        last = std::move(now);
        return same;
      },
      5'000, 100);
}

std::vector<DesktopMaker> Desktops() {
  return {{"weston_xwayland", [] { return std::make_unique<WestonDesktop>(); }}};
}

}  // namespace e2e
