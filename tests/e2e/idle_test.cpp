// The idle scenario, said once for every desktop (a driver and an idle file each): `zaz
// --idle 3s` does not fly while the pointer moves in 1 px steps, flies (saucer and banner)
// after the idle time of stillness, ends the flight on the pointer's move, flies again
// after the next stillness, ends with status 0 on SIGTERM in flight leaving nothing behind,
// and stays grounded while a program inhibits idling, flying once it lets go.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "tests/e2e/idle_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/idle_watch.h"

namespace e2e {
namespace {

using fixtures::Gone;
using fixtures::kIdleMs;
using fixtures::kSlackMs;

class IdleScenario : public ZazOnDesktop, public ::testing::WithParamInterface<IdleDesktop> {
 protected:
  void SetUp() override { Open(GetParam().make()); }
  void TearDown() override {
    watcher_.reset();
    ZazOnDesktop::TearDown();
  }
  void StartWatcher() { watcher_ = std::make_unique<fixtures::IdleWatcher>(desktop_->ClientEnv()); }
  // Keeps the session active for `ms`: a 1 px pointer move every 400 ms, there and back.
  // Whether a flight was in progress at any of the moves (a move may well end it).
  bool FlewWhileActive(int ms) {
    bool flew = false;
    fixtures::KeepActive([this](Point p) { desktop_->MovePointer(p.x, p.y); }, fixtures::kHome, ms,
                         400, [&] { flew = flew || watcher_->Flying(); });
    return flew || watcher_->Flying();
  }
  ::testing::AssertionResult SeeFlight() {
    const fixtures::Watched w =
        fixtures::WatchFlight([this](const Rect& r) { return desktop_->Grab(r); },
                              desktop_->Shows(), GetParam().look, watcher_->child());
    if (w.ended) return ::testing::AssertionFailure() << "the watcher ended";
    if (w.frames < GetParam().look.count)
      return ::testing::AssertionFailure()
             << "saw " << w.frames << " of " << GetParam().look.count
             << " frames; the screen is in " << desktop_->Save(w.last, "idle-screen");
    if (!w.banner) return ::testing::AssertionFailure() << "saw no banner";
    return ::testing::AssertionSuccess();
  }
  // Nothing of a flight on the screen but the banner and the leftward legs' starting cells
  // (which a root keeps), or what the desktop says may differ.
  ::testing::AssertionResult ScreenAsAtStart() {
    std::vector<Rect> allowed = can().may_differ;
    allowed.push_back(fixtures::kBanner);
    allowed.push_back(fixtures::kLeftwardStarts);
    return NothingLeft(desktop_->GrabAll(), allowed);
  }
  std::string Settings() {
    return GetParam().settings ? GetParam().settings(*desktop_) : std::string();
  }

  std::unique_ptr<fixtures::IdleWatcher> watcher_;
};

// Still for 3 s: a flight; the mouse ends it; still again: another; SIGTERM in flight ends
// both, the screen put back, nothing left running and the desktop's settings as they were.
TEST_P(IdleScenario, FliesWhenStillEndsOnTheMouseFliesAgainAndEndsOnSigterm) {
  if (!Ready()) return;
  const std::string settings_before = Settings();
  StartWatcher();
  EXPECT_FALSE(FlewWhileActive(2 * kIdleMs)) << "flew while the pointer moved";

  const pid_t first = watcher_->Flight(kIdleMs + kSlackMs);
  ASSERT_NE(first, 0) << "no flight after 3 s of stillness; " << watcher_->Stderr();
  ASSERT_TRUE(SeeFlight()) << watcher_->Stderr();
  desktop_->MovePointer(can().away.x, can().away.y);
  ASSERT_TRUE(fixtures::WaitFor([&] { return Gone(first); }, 10'000)) << "the mouse did not end it";
  EXPECT_FALSE(watcher_->Wait(0)) << "the watcher ended with its flight";
  EXPECT_TRUE(ScreenAsAtStart());
  // No idle left over from before the flight: moving on, the session stays grounded.
  EXPECT_FALSE(FlewWhileActive(kIdleMs + 1000)) << "flew again while the pointer moved";

  const pid_t second = watcher_->Flight(kIdleMs + kSlackMs);
  ASSERT_NE(second, 0) << "no second flight; " << watcher_->Stderr();
  EXPECT_NE(second, first);
  ASSERT_TRUE(SeeFlight()) << watcher_->Stderr();
  kill(watcher_->pid(), SIGTERM);
  const auto status = watcher_->Wait(10'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 0)) << fixtures::Describe(status);
  EXPECT_TRUE(Gone(second)) << "the flight outlived the watcher";
  EXPECT_EQ(watcher_->Stderr(), "");
  EXPECT_TRUE(ScreenAsAtStart());
  EXPECT_EQ(Settings(), settings_before) << "the desktop's screen saver settings stayed zaz's";
}

// A program that inhibits idling (a video) keeps zaz grounded however long the pointer is
// still; once it lets go, zaz flies after the next 3 s.
TEST_P(IdleScenario, StaysGroundedWhileInhibited) {
  if (!Ready()) return;
  const std::unique_ptr<Inhibitor> player = GetParam().inhibit(*desktop_);
  StartWatcher();
  EXPECT_EQ(watcher_->Flight(3 * kIdleMs), 0) << "flew while inhibited";
  EXPECT_FALSE(watcher_->Wait(0)) << watcher_->Stderr();
  if (GetParam().inhibitor_unseen) {
    EXPECT_TRUE(ScreenAsAtStart());
  }
  player->Release();
  EXPECT_NE(watcher_->Flight(kIdleMs + kSlackMs), 0) << "no flight once the inhibitor went";
}

INSTANTIATE_TEST_SUITE_P(idle, IdleScenario, ::testing::ValuesIn(IdleDesktops()),
                         [](const ::testing::TestParamInfo<IdleDesktop>& desktop) {
                           return desktop.param.name;
                         });

}  // namespace
}  // namespace e2e
