// The end-to-end scenario, said once for every desktop (a driver each: e2e_*_desktop.cpp):
// the real program started on the desktop with the test's window on it flies over the
// window, shows the banner, lets the pointer rest and click at home, ends with status 0 and
// nothing on stderr once the pointer moves away, and leaves nothing of its own behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/process.h"

namespace e2e {

std::string E2eDesktop::Save(const Image& img, const std::string& what) {
  return fixtures::SavePpm(img, "/tmp/zaz-e2e-" + what + "-" + std::to_string(getpid()) + ".ppm");
}

namespace {

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                int(ms.count() % 1000));
  return text;
}

class EndToEnd : public ::testing::TestWithParam<DesktopMaker> {
 protected:
  void SetUp() override {
    desktop_ = GetParam().make();
    desktop_->Start();
  }
  void TearDown() override {
    // The flight is seeded with the UTC time of day zaz starts at, a few milliseconds after
    // this: with it, zaz-sim can fly the same flight again.
    if (HasFailure() && !started_utc_.empty())
      std::fprintf(stderr, "zaz was started at %s UTC (zaz-sim wander --time %s ...)\n",
                   started_utc_.c_str(), started_utc_.c_str());
    zaz_.reset();
    desktop_.reset();
  }
  const Capabilities& can() const { return desktop_->capabilities(); }

  void StartZaz() {
    started_utc_ = UtcNow();
    zaz_ = std::make_unique<fixtures::Child>(ZAZ_BINARY, desktop_->ClientEnv());
  }

  // The saucer seen as the look says, over what the desktop shows now.
  ::testing::AssertionResult SeeSaucer(const Look& look) {
    const fixtures::Watched w = fixtures::WatchFlight(
        [this](const Rect& r) { return desktop_->Grab(r); }, desktop_->Shows(), look.watch, *zaz_);
    banner_seen_ = banner_seen_ || w.banner;
    last_seen_ = w.last;
    if (w.ended) return ::testing::AssertionFailure() << "zaz ended before flying";
    if (w.frames >= look.watch.count) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "saw " << w.frames << " of " << look.watch.count << " saucer frames over "
           << look.over << "; the screen is in " << desktop_->Save(w.last, "screen");
  }

  // The banner seen by the end of the look, or within its wait.
  void ExpectBanner(const Look& look) {
    if (!look.banner_by_then) return;
    if (look.banner_wait_ms > 0)
      fixtures::WaitFor(
          [this] {
            banner_seen_ = banner_seen_ || BannerLinesIn(desktop_->Grab(fixtures::kBanner));
            return banner_seen_;
          },
          look.banner_wait_ms, 0);
    EXPECT_TRUE(banner_seen_) << "no banner at (600, 500) during the flight";
  }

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

  // Nothing of zaz left: the screen is what the desktop shows, but for what may differ.
  ::testing::AssertionResult NothingLeft(const Image& now) {
    const std::string changed = fixtures::ChangedOutside(now, desktop_->Shows(), can().may_differ);
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << changed << "; the screen is in " << desktop_->Save(now, "after");
  }

  std::unique_ptr<E2eDesktop> desktop_;
  std::unique_ptr<fixtures::Child> zaz_;
  std::string started_utc_;
  bool banner_seen_ = false;
  Image last_seen_;
};

TEST_P(EndToEnd, FliesOverTheWindowShowsTheBannerAndEndsWhenTheMouseMovesAway) {
  if (IsSkipped() || HasFatalFailure()) return;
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
  const auto status = zaz_->Wait(30'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 0))
      << fixtures::Describe(status) << " " << zaz_->Stderr();
  EXPECT_EQ(zaz_->Stderr(), "");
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
