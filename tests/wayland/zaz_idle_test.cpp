// zaz as the screen saver on a headless compositor of the test's own (idle_desktop.h says
// which): the compositor's idle source itself, then `zaz --idle 3s` over a patterned window,
// the session kept active by 1 px moves of the test's pointer (each resets the compositor's
// idle time, where a screenshot does not) or left still, the flights seen on the screen and
// as the watcher's child processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "platform/wayland/wayland_idle.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/flight_watch.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/wayland/idle_desktop.h"
#include "tests/wayland/idle_inhibitor.h"

using fixtures::Gone;
using fixtures::kAway;
using fixtures::kCursorAtHome;
using fixtures::kCursorAway;
using fixtures::kHome;
using fixtures::kIdleMs;
using fixtures::kSlackMs;
using fixtures::Waker;
using saver::IdleEvent;
using wltest::Image;
using wltest::Rect;

namespace {

class ZazIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_SKIP_OR_FAIL_IF(idletest::ThisDesktop().missing);
    desktop_ = idletest::StartDesktop();
    client_ = std::make_unique<wltest::Client>(*desktop_);
    client_->AddPointer();
    client_->MovePointer(kHome.x, kHome.y);
  }
  void TearDown() override {
    watcher_.reset();
    client_.reset();
    desktop_.reset();
  }
  // The patterned window over the whole output, waited for until the compositor shows it.
  void OpenWindow() {
    client_->OpenWindow(xtest::WindowPattern);
    Image painted{0, 0, 1920, 1080, std::vector<std::uint32_t>(std::size_t(1920) * 1080)};
    for (int y = 0; y < painted.h; ++y)
      for (int x = 0; x < painted.w; ++x)
        painted.px[std::size_t(y) * 1920 + x] = xtest::WindowPattern(x, y);
    std::string changed = "not looked";
    for (int tries = 0; tries < 100 && !changed.empty(); ++tries) {
      if (tries) fixtures::SleepMs(50);
      start_ = desktop_->GrabAll();
      changed = xtest::ChangedOutside(start_, painted, {kCursorAtHome});
    }
    ASSERT_EQ(changed, "") << "the fixture's screen is not what it painted";
  }
  void StartWatcher() { watcher_ = std::make_unique<fixtures::IdleWatcher>(desktop_->ClientEnv()); }
  pid_t Flight(int timeout_ms) { return watcher_->Flight(timeout_ms); }
  // Keeps the session active for `ms`: a 1 px pointer move every 400 ms, there and back.
  // Whether a flight was in progress at any of the moves (a move may well end it).
  bool FlewWhileActive(int ms) {
    bool flew = false;
    fixtures::KeepActive([this](fixtures::Point p) { client_->MovePointer(p.x, p.y); }, kHome, ms,
                         400, [&] { flew = flew || watcher_->Flying(); });
    return flew || watcher_->Flying();
  }
  ::testing::AssertionResult SeeFlight() {
    fixtures::Watch watch{Rect{0, 0, 1920, 1080}, {}, 2, kSlackMs, 10};
    for (const Rect& r : fixtures::kSearchesOverTheOutput) watch.places.push_back({r, r});
    const fixtures::Watched w = fixtures::WatchFlight(
        [this](const Rect& r) { return desktop_->Grab(r); }, start_, watch, watcher_->child());
    if (w.ended) return ::testing::AssertionFailure() << "the watcher ended";
    if (w.frames < 2) return ::testing::AssertionFailure() << "saw " << w.frames << " of 2 frames";
    if (!w.banner) return ::testing::AssertionFailure() << "saw no banner";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult ScreenAsAtStart() {
    const std::string changed = xtest::ChangedOutside(
        desktop_->GrabAll(), start_,
        {fixtures::kBanner, fixtures::kLeftwardStarts, kCursorAtHome, kCursorAway});
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed;
  }

  std::unique_ptr<wltest::Compositor> desktop_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<fixtures::IdleWatcher> watcher_;
  Image start_;
};

// Each desktop's program names the suite after its desktop (ZAZ_IDLE_SUITE: ZazIdleOnSway,
// ZazIdleOnKWin), so that no two tests share a name in ctest.
class ZAZ_IDLE_SUITE : public ZazIdle {};

// The source itself, in this process: the notifier this compositor must give, idle once
// still, no idle left over from the last (a new wait counts its time afresh), the wake-up
// descriptor heard, and the compositor's end.
TEST_F(ZAZ_IDLE_SUITE, SourceTakesTheNotifierReportsIdleAfreshAndTheCompositorsEnd) {
  desktop_->UseHere();
  std::string why_not;
  auto source = platform::wayland::OpenIdleSource(1000, &why_not);
  ASSERT_NE(source, nullptr) << why_not;
  EXPECT_STREQ(platform::wayland::IdleProtocol(*source), idletest::ThisDesktop().protocol);
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kIdle);
  {
    const Waker soon(300);
    EXPECT_EQ(source->WaitIdle(soon.fd()), IdleEvent::kWoken) << "an idle left over";
  }
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kIdle);
  desktop_->Kill(SIGTERM);
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kDesktopGone);
}

// Still for 3 s: a flight; the mouse ends it; still again: another; SIGTERM in flight ends
// both, the box put back and nothing left running.
TEST_F(ZAZ_IDLE_SUITE, FliesWhenStillEndsOnTheMouseFliesAgainAndEndsOnSigterm) {
  OpenWindow();
  if (HasFailure()) return;
  StartWatcher();
  EXPECT_FALSE(FlewWhileActive(2 * kIdleMs)) << "flew while the pointer moved";

  const pid_t first = Flight(kIdleMs + kSlackMs);
  ASSERT_NE(first, 0) << "no flight after 3 s of stillness; " << watcher_->Stderr();
  ASSERT_TRUE(SeeFlight()) << watcher_->Stderr();
  client_->MovePointer(kAway.x, kAway.y);
  ASSERT_TRUE(fixtures::WaitFor([&] { return Gone(first); }, 10'000)) << "the mouse did not end it";
  EXPECT_FALSE(watcher_->Wait(0)) << "the watcher ended with its flight";
  EXPECT_TRUE(ScreenAsAtStart());
  // No idle left over from before the flight: moving on, the session stays grounded.
  EXPECT_FALSE(FlewWhileActive(kIdleMs + 1000)) << "flew again while the pointer moved";

  const pid_t second = Flight(kIdleMs + kSlackMs);
  ASSERT_NE(second, 0) << "no second flight; " << watcher_->Stderr();
  EXPECT_NE(second, first);
  ASSERT_TRUE(SeeFlight()) << watcher_->Stderr();
  kill(watcher_->pid(), SIGTERM);
  const auto status = watcher_->Wait(10'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 0)) << fixtures::Describe(status);
  EXPECT_TRUE(Gone(second)) << "the flight outlived the watcher";
  EXPECT_EQ(watcher_->Stderr(), "");
  EXPECT_TRUE(ScreenAsAtStart());
}

// A visible window with an idle inhibitor (a video) keeps zaz grounded however long the
// pointer is still; once the inhibitor goes, zaz flies after the next 3 s.
TEST_F(ZAZ_IDLE_SUITE, StaysGroundedWhileAWindowInhibitsIdling) {
  wltest::IdleInhibitor player(*desktop_);
  StartWatcher();
  EXPECT_EQ(Flight(3 * kIdleMs), 0) << "flew while inhibited";
  EXPECT_FALSE(watcher_->Wait(0)) << watcher_->Stderr();
  player.Release();
  EXPECT_NE(Flight(kIdleMs + kSlackMs), 0) << "no flight once the inhibitor went";
}

}  // namespace
