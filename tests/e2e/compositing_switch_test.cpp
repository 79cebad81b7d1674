// A desktop whose compositing is turned off and on under the flight, twenty times in one
// flight, as its settings dialog does (xfwm4's xfconf, marco's GSettings): zaz follows
// from the overlay to the root and back, and a second after each switch the screen is the
// desktop as it shows without zaz on that path, but for the saucer, whole, in one cell, and
// the banner, which shows on whichever path is current. Once zaz has ended nothing of it is
// left but the banner and a leftward leg's starting cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/x11_wm_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

constexpr int kSwitches = 20;
constexpr Rect kScreen{0, 0, 1920, 1080};
// What zaz may change besides the saucer: the banner, and a leftward leg's starting cell.
const std::vector<Rect> kAllowed = {fixtures::kBanner, fixtures::kLeftwardStarts};

bool InAny(const std::vector<Rect>& rs, int x, int y) {
  return std::any_of(rs.begin(), rs.end(), [&](const Rect& r) { return r.Contains(x, y); });
}

Rect Grown(const Rect& r, int by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

bool Meets(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Inside(const Rect& a, const Rect& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

// What is wrong with `now` against `clean` (the desktop without zaz): empty where only the
// saucer, whole and in one cell, and the allowed boxes differ, and the banner shows.
std::string Wrong(const Image& now, const Image& clean) {
  int changed = 0, left = now.w, top = now.h, right = -1, bottom = -1;
  for (int y = 0; y < now.h; ++y)
    for (int x = 0; x < now.w; ++x) {
      if (now.At(x, y) == clean.At(x, y) || InAny(kAllowed, x, y)) continue;
      ++changed;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  std::ostringstream out;
  if (!fixtures::BannerLinesIn(fixtures::Crop(now, fixtures::kBanner))) out << "no banner; ";
  if (changed == 0) return out.str();
  const Rect box{left, top, right - left + 1, bottom - top + 1};
  if (box.w > design::kFrameWidth || box.h > design::kFrameHeight) {
    out << changed << " px of an old picture within (" << box.x << ", " << box.y << ") .. ("
        << right << ", " << bottom << ")";
    return out.str();
  }
  // One cell: where all of the saucer can show, it shows whole.
  const Rect cell{right - design::kFrameWidth + 1, bottom - design::kFrameHeight + 1,
                  design::kFrameWidth + box.w, design::kFrameHeight + box.h};
  const Rect search = Grown(cell, 4);
  const bool all_shows = Inside(search, kScreen) && !Meets(search, fixtures::kBanner) &&
                         !Meets(search, fixtures::kLeftwardStarts);
  if (all_shows && !fixtures::FindSaucer(now, clean, cell, search))
    out << "a torn saucer within (" << box.x << ", " << box.y << ") .. (" << right << ", " << bottom
        << ")";
  return out.str();
}

class CompositingSwitch : public ZazOnDesktop, public ::testing::WithParamInterface<DesktopMaker> {
 protected:
  void SetUp() override { Open(GetParam().make()); }
  X11WmDesktop& desk() { return static_cast<X11WmDesktop&>(*desktop_); }

  // A second after a switch: another look where the first was wrong, as a compositor
  // may be caught in mid-paint; what the last was wrong with, or empty where one was right.
  std::string LookAfterSwitch(const Image& clean) {
    fixtures::SleepMs(1000);
    std::string wrong;
    for (int look = 0; look < 2; ++look) {
      if (look) fixtures::SleepMs(50);
      last_seen_ = desktop_->GrabAll();
      wrong = Wrong(last_seen_, clean);
      if (wrong.empty()) break;
    }
    return wrong;
  }
};

TEST_P(CompositingSwitch, TwentySwitchesInOneFlightLeaveNothingStaleAndTheBannerShown) {
  if (!Ready()) return;
  xtest::WmSession& session = desk().session();
  ASSERT_TRUE(session.Compositing());
  // The desktop without zaz on each path, each once its compositing has been switched (xfwm4
  // draws no shadows once its compositing has come back).
  session.SetCompositing(false);
  const Image root = desk().LookAgain();
  session.SetCompositing(true);
  const Image composited = desk().LookAgain();

  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first)) << zaz_->Stderr();
  ExpectBanner(can().first);
  std::string faults;
  std::string saved;
  bool stale_saved = false;
  for (int i = 1; i <= kSwitches; ++i) {
    const bool on = i % 2 == 0;
    session.SetCompositing(on);
    const std::string wrong = LookAfterSwitch(on ? composited : root);
    ASSERT_FALSE(zaz_->Wait(0)) << "zaz ended at switch " << i << ": " << zaz_->Stderr();
    if (wrong.empty()) continue;
    faults += "\n  switch " + std::to_string(i) + (on ? " (overlay): " : " (root): ") + wrong;
    // The first screen kept is one with more wrong than the banner, where there is one.
    if (saved.empty() || (!stale_saved && wrong != "no banner; ")) {
      stale_saved = wrong != "no banner; ";
      saved = desktop_->Save(last_seen_, "switch");
    }
  }
  EXPECT_EQ(faults, "") << "a wrong screen is in " << saved;

  desktop_->MovePointer(can().away.x, can().away.y);
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(30'000));
  desktop_->Sync();
  EXPECT_TRUE(NothingLeft(desktop_->GrabAll(), kAllowed));
}

// The desktop this program switches (ZAZ_SWITCHED, one of its driver's), started composited.
std::vector<DesktopMaker> Switched() {
  std::vector<DesktopMaker> out;
  for (DesktopMaker& d : Desktops())
    if (d.name == ZAZ_SWITCHED) out.push_back(std::move(d));
  return out;
}

INSTANTIATE_TEST_SUITE_P(e2e, CompositingSwitch, ::testing::ValuesIn(Switched()), NameOfDesktop{});

}  // namespace
}  // namespace e2e
