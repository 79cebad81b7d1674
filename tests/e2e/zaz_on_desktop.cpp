/*
 * Runs zaz on one desktop for a test: Open starts the desktop's driver, StartZaz notes the UTC
 * time and starts the binary with the desktop's client environment, SeeSaucer watches grabs for
 * saucer frames and records whether the banner showed, and NothingLeft compares a later screen
 * with what the desktop showed. TearDown drops zaz before the desktop.
 */
#include "tests/e2e/zaz_on_desktop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/flight_watch.h"

namespace e2e {

// The pid keeps the files of test processes running side by side apart.
std::string E2eDesktop::Save(const Image& img, const std::string& what) {
  return fixtures::SavePpm(img, "/tmp/zaz-e2e-" + what + "-" + std::to_string(getpid()) + ".ppm");
}

namespace {

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // time_t drops the fraction, so the milliseconds since the epoch modulo 1000 give it, e.g.
  // "13:05:09.042".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                int(ms.count() % 1000));
  return text;
}

}  // namespace

void ZazOnDesktop::Open(std::unique_ptr<E2eDesktop> desktop) {
  desktop_ = std::move(desktop);
  desktop_->Start();
}

void ZazOnDesktop::TearDown() {
  // The flight is seeded with the UTC time of day zaz starts at, a few milliseconds after
  // this: with it, zaz-sim can fly the same flight again.
  if (HasFailure() && !started_utc_.empty())
    std::fprintf(stderr, "zaz was started at %s UTC (zaz-sim wander --time %s ...)\n",
                 started_utc_.c_str(), started_utc_.c_str());
  zaz_.reset();
  desktop_.reset();
}

void ZazOnDesktop::StartZaz() {
  // Taken just before the spawn, so the printed time comes only a little before the seed zaz
  // takes.
  started_utc_ = UtcNow();
  zaz_ = std::make_unique<fixtures::Child>(ZAZ_BINARY, desktop_->ClientEnv());
}

::testing::AssertionResult ZazOnDesktop::SeeSaucer(const Look& look) {
  const fixtures::Watched w = fixtures::WatchFlight(
      [this](const Rect& r) { return desktop_->Grab(r); }, desktop_->Shows(), look.watch, *zaz_);
  // Sticky: a banner seen in any earlier look still counts.
  banner_seen_ = banner_seen_ || w.banner;
  last_seen_ = w.last;
  // An ended zaz fails even where enough frames were counted.
  if (w.ended) return ::testing::AssertionFailure() << "zaz ended before flying";
  if (w.frames >= look.watch.count) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "saw " << w.frames << " of " << look.watch.count << " saucer frames over " << look.over
         << "; the screen is in " << desktop_->Save(w.last, "screen");
}

::testing::AssertionResult ZazOnDesktop::SeeSaucer(Look look, int count) {
  // `look` is a copy, so the caller's count is unchanged.
  look.watch.count = count;
  return SeeSaucer(look);
}

void ZazOnDesktop::ExpectBanner(const Look& look) {
  if (!look.banner_by_then) return;
  // With no wait, only what earlier looks saw counts.
  if (look.banner_wait_ms > 0)
    fixtures::WaitFor(
        [this] {
          banner_seen_ = banner_seen_ || BannerLinesIn(desktop_->Grab(fixtures::kBanner));
          return banner_seen_;
        },
        look.banner_wait_ms, 0);
  EXPECT_TRUE(banner_seen_) << "no banner at (600, 500) during the flight";
}

::testing::AssertionResult ZazOnDesktop::NothingLeft(const Image& now,
                                                     const std::vector<Rect>& allowed) {
  const std::string changed = fixtures::ChangedOutside(now, desktop_->Shows(), allowed);
  if (changed.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << changed << "; the screen is in " << desktop_->Save(now, "after");
}

void ZazOnDesktop::ExpectEndsCleanly(int timeout_ms) {
  const auto status = zaz_->Wait(timeout_ms);
  // A fatal assertion, so stderr is not compared when the exit status is wrong.
  ASSERT_TRUE(fixtures::ExitedWith(status, 0))
      << fixtures::Describe(status) << " " << zaz_->Stderr();
  EXPECT_EQ(zaz_->Stderr(), "");
}

}  // namespace e2e
