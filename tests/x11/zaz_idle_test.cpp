// zaz as the screen saver on a private Xvfb, where X11 differs from the other desktops:
// the X server going away, a screen zaz cannot fly on, no idle source to be had. The
// watcher's scenario there (flights, the mouse, SIGTERM, a suspended screen saver) is
// tests/e2e's (idle_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>

#include "tests/e2e/x11_root_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/flight_watch.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/x11/x11_fixture.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using fixtures::Gone;
using fixtures::kIdleMs;
using fixtures::kSlackMs;
using xtest::Image;
using xtest::Rect;

namespace {

constexpr Rect kWindow = e2e::X11RootDesktop::kWindow;
constexpr Rect kSearch = e2e::X11RootDesktop::kSearch;
constexpr Rect kGrab{0, 70, 1400, 760};  // the search and the banner

// The end-to-end scenario's X11 root: a patterned root, a window under the saucer's first
// legs, the pointer at home.
class ZazIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Start();
    if (IsSkipped() || HasFatalFailure()) return;
    start_ = root_.Shows();
  }
  void TearDown() override { watcher_.reset(); }
  std::unique_ptr<xtest::Screen>& screen() { return root_.screen(); }
  xtest::XvfbServer& server() { return root_.server(); }
  void StartWatcher(const std::vector<std::string>& env) {
    watcher_ = std::make_unique<fixtures::IdleWatcher>(env);
  }
  pid_t Flight(int timeout_ms) { return watcher_->Flight(timeout_ms); }
  // Keeps the session active for `ms`: a 1 px pointer move every 400 ms, there and back.
  void KeepActive(int ms) {
    fixtures::KeepActive([this](fixtures::Point p) { root_.MovePointer(p.x, p.y); },
                         fixtures::kHome, ms, 400);
  }
  ::testing::AssertionResult SeeFlight() {
    fixtures::Watch watch{kGrab, {{kWindow, kSearch}}, 2, kSlackMs, 10};
    const fixtures::Watched w = fixtures::WatchFlight(
        [this](const Rect& r) { return root_.Grab(r); }, start_, watch, watcher_->child());
    if (w.ended) return ::testing::AssertionFailure() << "the watcher ended";
    if (w.frames < 2)
      return ::testing::AssertionFailure()
             << "saw " << w.frames << " of 2 frames; the screen is in "
             << fixtures::SavePpm(w.last, ::testing::TempDir() + "zaz_idle_screen.ppm");
    if (!w.banner) return ::testing::AssertionFailure() << "saw no banner";
    return ::testing::AssertionSuccess();
  }

  e2e::X11RootDesktop root_;
  std::unique_ptr<fixtures::IdleWatcher> watcher_;
  Image start_;
};

// The X server going away ends the watcher with status 0, quietly, whether it was waiting
// or a flight was in progress (which ends with the server too).
class ZazIdleServerGoes : public ZazIdle, public ::testing::WithParamInterface<bool> {};

TEST_P(ZazIdleServerGoes, EndsWithZero) {
  const bool in_flight = GetParam();
  StartWatcher(server().ClientEnv());
  if (in_flight) {
    ASSERT_NE(Flight(kIdleMs + kSlackMs), 0) << watcher_->Stderr();
    ASSERT_TRUE(SeeFlight()) << watcher_->Stderr();
  } else {
    KeepActive(1200);
    ASSERT_EQ(Flight(0), 0);
  }
  screen().reset();  // the test's own connection first: Xlib ends a process whose server goes
  server().Kill(SIGTERM);
  const auto status = watcher_->Wait(10'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 0)) << fixtures::Describe(status);
  EXPECT_EQ(watcher_->Stderr(), "");
  for (pid_t f : watcher_->flights())
    EXPECT_TRUE(fixtures::WaitFor([&] { return Gone(f); }, 5'000));
}

INSTANTIATE_TEST_SUITE_P(When, ZazIdleServerGoes, ::testing::Values(false, true),
                         [](const auto& test) {
                           return std::string(test.param ? "InFlight" : "Waiting");
                         });

// A desktop that every flight refuses at once (an 8-bit PseudoColor screen, on which zaz
// cannot fly) is not retried for ever: the second refusal in a row ends the watcher with 1.
TEST(ZazIdleRefused, TwoFlightsRefusedAtOnceEndTheWatcher) {
  ZAZ_REQUIRE_TOOL("Xvfb");
  xtest::XvfbServer server("1920x1080x8");
  fixtures::IdleWatcher watcher(server.ClientEnv(), "1s");
  const auto status = watcher.Wait(4 * kSlackMs);
  ASSERT_TRUE(fixtures::ExitedWith(status, 1)) << fixtures::Describe(status);
  const std::string err = watcher.Stderr();
  // Each flight's own line and the watcher's after it, twice, then the watcher's end.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
  EXPECT_NE(err.find("TrueColor"), std::string::npos) << err;
  EXPECT_NE(err.find("two flights in a row failed at once"), std::string::npos) << err;
}

// Where the watcher finds no idle source: one line that names what it looked for, and 1.
struct NoSource {
  const char* name;
  bool display;      // DISPLAY names the test's server (else it is not set)
  bool saver_taken;  // another client holds the server's screen saver
  const char* line_holds;
};

void PrintTo(const NoSource& c, std::ostream* os) { *os << c.name; }

class ZazIdleNoSource : public ZazIdle, public ::testing::WithParamInterface<NoSource> {};

TEST_P(ZazIdleNoSource, RefusesInOneLine) {
  const NoSource& c = GetParam();
  if (c.saver_taken) {
    XSetWindowAttributes attributes{};
    XScreenSaverSetAttributes(screen()->display(), screen()->root(), 0, 0, 1, 1, 0, CopyFromParent,
                              InputOnly, CopyFromParent, 0, &attributes);
    XSync(screen()->display(), False);
  }
  StartWatcher(
      fixtures::Environment(c.display ? std::vector<std::string>{"DISPLAY=" + server().display()}
                                      : std::vector<std::string>{},
                            c.display ? std::vector<std::string>{"WAYLAND_DISPLAY"}
                                      : std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY"}));
  const auto status = watcher_->Wait(10'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 1)) << fixtures::Describe(status);
  const std::string err = watcher_->Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("zaz: ", 0), 0u) << err;
  EXPECT_NE(err.find("X11's screen saver extension"), std::string::npos) << err;
  EXPECT_NE(err.find(c.line_holds), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZazIdleNoSource,
    ::testing::Values(NoSource{"NoDisplay", false, false, "DISPLAY is not set"},
                      NoSource{"SaverTaken", true, true, "another program holds"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
