// The end-to-end scenario, said once for every desktop (a driver each: *_desktop.cpp):
// the real program started on the desktop with the test's window on it flies over the
// window, shows the banner, lets the pointer rest and click at home, ends with status 0 and
// nothing on stderr once the pointer moves away, and leaves nothing of its own behind.
#include <gtest/gtest.h>

#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

class EndToEnd : public ZazOnDesktop, public ::testing::WithParamInterface<DesktopMaker> {
 protected:
  void SetUp() override { Open(GetParam().make()); }

  void ExpectHomeStays(const HomeMove& home) {
    const int clicks = desktop_->Clicks();
    desktop_->MovePointer(home.to.x, home.to.y);
    if (home.click) {
      desktop_->Click();
      EXPECT_EQ(desktop_->Clicks(), clicks + 1)
          << "a click inside the home box did not reach the window";
    }
    EXPECT_FALSE(zaz_->Wait(home.stays_ms))
        << "a move inside the home box ended zaz: " << zaz_->Stderr();
  }
};

TEST_P(EndToEnd, FliesOverTheWindowShowsTheBannerAndEndsWhenTheMouseMovesAway) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first)) << zaz_->Stderr();
  ExpectBanner(can().first);
  desktop_->SeenFirst(last_seen_);
  if (can().repaint) {
    // The window changes under the flight: the saucer's white and the boxes put back show
    // the new picture, never a copy of the old one.
    desktop_->PaintWindow();
    ASSERT_TRUE(SeeSaucer(*can().repaint)) << zaz_->Stderr();
    ExpectBanner(*can().repaint);
  }
  if (can().home) ExpectHomeStays(*can().home);

  desktop_->MovePointer(can().away.x, can().away.y);
  // The leg in progress runs to its end first: up to 724 steps of about 14 ms.
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(30'000));
  desktop_->Sync();
  const Image after = desktop_->GrabAll();
  if (can().keeps_banner) {
    EXPECT_TRUE(WhiteIn(after, fixtures::kBannerFirstLine)) << "no banner line at (600, 500)";
    EXPECT_TRUE(WhiteIn(after, fixtures::kBannerSecondLine)) << "no banner line at (600, 515)";
  }
  EXPECT_TRUE(NothingLeft(after));
}

INSTANTIATE_TEST_SUITE_P(e2e, EndToEnd, ::testing::ValuesIn(Desktops()), NameOfDesktop{});

}  // namespace
}  // namespace e2e
