// `zaz --idle` on a headless GNOME Shell of its own: the watcher started as a GNOME session
// starts its programs, mutter's idle monitor telling it when the session is idle. The
// pointer is the remote desktop session's: every motion, even one to where the pointer
// already is, resets mutter's idle time, and screenshots do not; so the test keeps the
// session active with motions and lets it go idle by keeping still.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "saver/idle_sources.h"
#include "tests/e2e/gnome_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/gnome/gnome_fixture.h"
#include "tests/gnome/session_manager.h"

using fixtures::Describe;
using fixtures::ExitedWith;
using gnometest::Image;
using gnometest::Rect;

namespace {

constexpr fixtures::Point kHome = e2e::GnomeDesktop::kHome;
constexpr fixtures::Point kAway = e2e::GnomeDesktop::kAway;
constexpr Rect kTopBar = e2e::GnomeDesktop::kTopBar;

class IdleOnGnome : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_SKIP_OR_FAIL_IF(gnometest::Missing());
    shell_ = std::make_unique<gnometest::GnomeShell>();
    shell_->MovePointer(kHome.x, kHome.y);
    start_ = shell_->GrabAll();
  }
  void TearDown() override {
    zaz_.reset();
    shell_.reset();
  }
  // The watcher's flight in progress, or -1.
  pid_t FlightOf() {
    const std::vector<pid_t> children = fixtures::ChildrenOf(zaz_->pid());
    return children.empty() ? -1 : children.front();
  }
  std::string BusAddress() const { return "unix:path=" + shell_->runtime_dir() + "/bus"; }
  void StartWatcher() { zaz_ = std::make_unique<fixtures::IdleWatcher>(shell_->ClientEnv()); }
  // Keeps the session active for `ms`, a motion a second (a third of the idle time).
  void KeepActive(int ms) {
    fixtures::KeepActive([this](fixtures::Point p) { shell_->MovePointer(p.x, p.y); }, kHome, ms,
                         1'000);
  }
  // A flight on the screen: a saucer frame over the desktop and the banner, seen within
  // `timeout_ms`.
  ::testing::AssertionResult SeeFlight(int timeout_ms) {
    bool banner = false;
    const std::int64_t until = fixtures::NowMs() + timeout_ms;
    while (fixtures::NowMs() < until) {
      if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended: " << zaz_->Stderr();
      const Image now = shell_->GrabAll();
      banner = banner || (xtest::WhiteIn(now, fixtures::kBannerFirstLine) &&
                          xtest::WhiteIn(now, fixtures::kBannerSecondLine));
      for (const Rect& search : e2e::GnomeDesktop::kOverDesktop)
        if (banner && xtest::FindSaucer(now, start_, search, search))
          return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << (banner ? "the banner but no saucer" : "no banner")
                                         << " within " << timeout_ms << " ms";
  }
  // The watcher still waiting, no flight in progress, nothing of a flight on the screen.
  ::testing::AssertionResult Grounded() {
    if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended: " << zaz_->Stderr();
    if (const pid_t flight = FlightOf(); flight > 0)
      return ::testing::AssertionFailure() << "a flight (pid " << flight << ") is in progress";
    // A flight just ended may still be on the screen for a frame or two.
    std::string changed;
    fixtures::WaitFor(
        [&] {
          return (changed = xtest::ChangedOutside(shell_->GrabAll(), start_, {kTopBar})).empty();
        },
        5'000);
    if (!changed.empty()) return ::testing::AssertionFailure() << changed;
    if (const pid_t flight = FlightOf(); flight > 0)
      return ::testing::AssertionFailure() << "a flight (pid " << flight << ") is in progress";
    return ::testing::AssertionSuccess();
  }
  // SIGTERM in mid-flight: the watcher and its flight end, status 0, nothing left.
  void EndInFlight() {
    const pid_t flight = FlightOf();
    ASSERT_GT(flight, 0) << "no flight in progress";
    kill(zaz_->pid(), SIGTERM);
    const auto status = zaz_->Wait(15'000);
    ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status);
    EXPECT_EQ(zaz_->Stderr(), "");
    EXPECT_NE(kill(flight, 0), 0) << "the flight is still running";
    EXPECT_EQ(xtest::ChangedOutside(shell_->GrabAll(), start_, {kTopBar}), "");
  }

  std::unique_ptr<gnometest::GnomeShell> shell_;
  std::unique_ptr<fixtures::IdleWatcher> zaz_;
  Image start_;
};

// Still for the idle time: a flight. The pointer's move ends it, the watcher waits again
// (no flight at once: the move was input), flies after the next stillness, and a SIGTERM in
// that flight ends both.
TEST_F(IdleOnGnome, FliesWhenStillEndsOnTheMouseAndFliesAgain) {
  StartWatcher();
  // Twice the idle time with input every third of it: no flight.
  KeepActive(2 * fixtures::kIdleMs);
  ASSERT_TRUE(Grounded()) << "flew while the session was active";
  ASSERT_TRUE(SeeFlight(60'000));
  // The move away ends the flight once its leg is over. Mutter counts idle from the last
  // input, so a pointer kept still through a long leg would already be idle time at the
  // flight's end: the session stays active until then, as a hand on the mouse keeps it.
  const pid_t first = FlightOf();
  ASSERT_GT(first, 0) << "no flight in progress";
  const std::int64_t give_up = fixtures::NowMs() + 30'000;
  for (int nudge = 0; !fixtures::Gone(first) && fixtures::NowMs() < give_up; ++nudge) {
    shell_->MovePointer(kAway.x + nudge % 2, kAway.y);
    fixtures::WaitFor([&] { return fixtures::Gone(first); }, 300);
  }
  ASSERT_TRUE(fixtures::Gone(first)) << "the pointer's move did not end the flight";
  // Active again through the look, then still at home: grounded for the idle time.
  KeepActive(2'000);
  EXPECT_TRUE(Grounded()) << "flew again without the idle time";
  ASSERT_TRUE(SeeFlight(60'000)) << "no second flight after the next stillness";
  EndInFlight();
}

// While the session manager says idle is inhibited the watcher stays grounded, however long
// the session is still; once the inhibitor goes, a session that has been still by then flies.
// The watcher starts on a session already idle past its time: mutter holds its own watches
// while the session manager's InhibitedActions say idle is inhibited, so only there does
// the watcher's own question to the session manager decide.
TEST_F(IdleOnGnome, StaysGroundedWhileInhibited) {
  gnometest::SessionManager manager(BusAddress());
  manager.InhibitIdle(true);
  fixtures::SleepMs(4'000);  // still beyond the idle time
  StartWatcher();
  fixtures::SleepMs(6'000);
  ASSERT_TRUE(Grounded()) << "flew while inhibited";
  EXPECT_GT(manager.asked(), 0) << "the watcher never asked the session manager";
  manager.InhibitIdle(false);
  ASSERT_TRUE(SeeFlight(60'000)) << "no flight once the inhibitor went";
  EndInFlight();
}

// A signal while the watcher waits, or the session going away (the shell ends, its idle
// monitor with it): the watcher ends with status 0 and says nothing.
enum class WaitingEnd { kSigterm, kShellGone };

void PrintTo(WaitingEnd e, std::ostream* os) {
  *os << (e == WaitingEnd::kSigterm ? "SIGTERM" : "the shell's end");
}

class IdleEndsWhileWaiting : public IdleOnGnome,
                             public ::testing::WithParamInterface<WaitingEnd> {};

TEST_P(IdleEndsWhileWaiting, WithStatusZero) {
  StartWatcher();
  KeepActive(2'000);
  ASSERT_TRUE(Grounded());
  if (GetParam() == WaitingEnd::kSigterm)
    kill(zaz_->pid(), SIGTERM);
  else
    shell_->Kill();
  const auto status = zaz_->Wait(15'000);
  ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, IdleEndsWhileWaiting,
                         ::testing::Values(WaitingEnd::kSigterm, WaitingEnd::kShellGone),
                         [](const ::testing::TestParamInfo<WaitingEnd>& param_info) {
                           return std::string(
                               param_info.param == WaitingEnd::kSigterm ? "Sigterm" : "ShellGone");
                         });

// The source the watcher takes on GNOME is mutter's, and it sees the seat's input: mutter
// offers no Wayland idle protocol, and its Xwayland no screen saver extension (on GNOME's X11
// session the X server's would be offered, but it knows nothing of the session's
// inhibitors). Idle only once the pointer has kept still.
TEST_F(IdleOnGnome, TakesMuttersMonitorBeforeTheOthers) {
  shell_->UseHere();
  setenv("DBUS_SESSION_BUS_ADDRESS", BusAddress().c_str(), 1);
  std::string refusal;
  auto source = saver::ChooseIdleSource(saver::IdleSources(), 3'000, &refusal);
  ASSERT_TRUE(source) << refusal;
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  std::atomic<int> event{-1};
  std::thread waiter([&] { event = int(source->WaitIdle(wake[0])); });
  KeepActive(7'000);
  const bool idle_while_active = event != -1;
  // Still now: idle after the idle time.
  fixtures::WaitFor([&] { return event != -1; }, 30'000);
  const char byte = 1;
  if (event == -1) {
    EXPECT_EQ(write(wake[1], &byte, 1), 1);
  }
  waiter.join();
  close(wake[0]);
  close(wake[1]);
  EXPECT_FALSE(idle_while_active) << "the source took a moving pointer for idle";
  EXPECT_EQ(event, int(platform::IdleEvent::kIdle));
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
