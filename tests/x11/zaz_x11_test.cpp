// zaz itself on a private Xvfb: a patterned root with an ordinary window on it, the real
// binary started on it, the pointer moved through XTest, the screen read back after.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "tests/e2e/x11_root_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/x11/x11_fixture.h"

using fixtures::Describe;
using fixtures::ExitedWith;
using xtest::Image;
using xtest::Rect;

namespace {

constexpr Rect kWindow = e2e::X11RootDesktop::kWindow;
constexpr int kHomeX = e2e::X11RootDesktop::kHomeX, kHomeY = e2e::X11RootDesktop::kHomeY;
// Where saucer frames are looked for: the window and above it, left of the banner.
constexpr Rect kSearch{0, 70, 590, 760};

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The X11 root as the end-to-end scenario has it, on a screen of the test's choice.
class ZazOnX11 : public e2e::ZazOnDesktop {
 protected:
  // The screen the server has: width x height x depth.
  virtual std::string ScreenSpec() const { return "1920x1080x24"; }
  void SetUp() override {
    auto desktop = std::make_unique<e2e::X11RootDesktop>(ScreenSpec());
    root_ = desktop.get();
    Open(std::move(desktop));
  }
  std::unique_ptr<xtest::Screen>& screen() { return root_->screen(); }
  // Nothing of zaz on the screen but `allowed`.
  ::testing::AssertionResult ScreenAsAtStart(const std::vector<Rect>& allowed) {
    return NothingLeft(desktop_->GrabAll(), allowed);
  }

  e2e::X11RootDesktop* root_ = nullptr;
};

// Each way the program is told to stop while it still waits for wander mode (the first
// 100 ms): it ends with status 0 and has drawn nothing, not even the banner.
enum class Ending { kPointer, kCloseCommand, kSigterm, kSigint, kSighup };

class EndsBeforeTheFlight : public ZazOnX11, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsBeforeTheFlight, WithNothingDrawn) {
  if (!Ready()) return;
  screen()->WatchRoot();
  StartZaz();
  // zaz maps its window once the form is built: the 100 ms start from about then.
  const unsigned long main_window = screen()->WaitForMap(root_->window(), 10'000);
  ASSERT_NE(main_window, 0u) << "zaz mapped no window; " << zaz_->Stderr();
  switch (GetParam()) {
    case Ending::kPointer:
      screen()->MovePointer(kHomeX, kHomeY - 51);
      break;
    case Ending::kCloseCommand:
      screen()->SendClose(main_window);
      break;
    case Ending::kSigterm:
      kill(zaz_->pid(), SIGTERM);
      break;
    case Ending::kSigint:
      kill(zaz_->pid(), SIGINT);
      break;
    case Ending::kSighup:
      kill(zaz_->pid(), SIGHUP);
      break;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(10'000));
  EXPECT_TRUE(ScreenAsAtStart({}));
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& test) {
  const char* names[] = {"Pointer", "CloseCommand", "Sigterm", "Sigint", "Sighup"};
  return names[int(test.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, EndsBeforeTheFlight,
                         ::testing::Values(Ending::kPointer, Ending::kCloseCommand,
                                           Ending::kSigterm, Ending::kSigint, Ending::kSighup),
                         EndingName);

// A signal in mid-flight: the leg ends at its next step through its normal end, the box
// goes back, and no frame of the saucer stays on the screen.
class SignalInFlight : public ZazOnX11, public ::testing::WithParamInterface<int> {};

TEST_P(SignalInFlight, LeavesNoSaucerPixel) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first, 1)) << zaz_->Stderr();
  kill(zaz_->pid(), GetParam());
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(5'000));
  EXPECT_TRUE(ScreenAsAtStart(can().may_differ));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInFlight, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& test) {
                           return std::string(test.param == SIGTERM  ? "Sigterm"
                                              : test.param == SIGINT ? "Sigint"
                                                                     : "Sighup");
                         });

TEST_F(ZazOnX11, LostServerEndsItQuietlyWithoutACore) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first, 1)) << zaz_->Stderr();
  screen().reset();
  root_->server().Kill(SIGKILL);
  ExpectEndsCleanly(10'000);
}

// --- no display to fly over

struct NoDisplay {
  const char* name;
  std::optional<std::string> display;
  const char* named;  // what the line must name
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplay> {};

std::string UnusedDisplay() {
  for (int n = 4000;; ++n) {
    struct stat st;
    char sock[64], lock[64], name[16];
    std::snprintf(sock, sizeof sock, "/tmp/.X11-unix/X%d", n);
    std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
    std::snprintf(name, sizeof name, ":%d", n);
    if (stat(sock, &st) != 0 && stat(lock, &st) != 0) return name;
  }
}

TEST_P(WithoutADisplay, SaysSoInOneLineAndExitsOne) {
  NoDisplay c = GetParam();
  if (c.display && *c.display == "unused") c.display = UnusedDisplay();
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(c.display));
  const auto status = zaz.Wait(10'000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status);
  const std::string err = zaz.Stderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(err.back(), '\n');
  const std::string named = std::string(c.named) == "display" ? *c.display : c.named;
  EXPECT_NE(err.find(named), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Displays, WithoutADisplay,
                         ::testing::Values(NoDisplay{"Unset", std::nullopt, "DISPLAY"},
                                           NoDisplay{"Empty", std::string(), "DISPLAY"},
                                           NoDisplay{"NoServer", std::string("unused"), "display"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A TrueColor screen of another depth: the saucer's colours are cut to the channels, so
// the flight shows as pixels changed over the window; the rest is as on 24 bits, the
// screen put back bit for bit.
class OnAnyTrueColorDepth : public ZazOnX11, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string ScreenSpec() const override { return GetParam(); }
};

TEST_P(OnAnyTrueColorDepth, FliesAndPutsTheScreenBackBitForBit) {
  if (!Ready()) return;
  StartZaz();
  const Image before = fixtures::Crop(desktop_->Shows(), kSearch);
  // The saucer's colours cut to the channels match no frame: the flight shows as about a
  // frame's opaque pixels changed.
  bool ended = false;
  const bool flew = fixtures::WaitFor(
      [&] {
        if ((ended = zaz_->Wait(0).has_value())) return true;
        const Image now = desktop_->Grab(kSearch);
        int changed = 0;
        for (std::size_t i = 0; i < now.px.size(); ++i) changed += now.px[i] != before.px[i];
        return changed > 1000;
      },
      30'000, 15);
  ASSERT_TRUE(flew && !ended) << "nothing drawn over the window; " << zaz_->Stderr();
  desktop_->MovePointer(can().away.x, can().away.y);
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(30'000));
  EXPECT_TRUE(ScreenAsAtStart(can().may_differ));
}

INSTANTIATE_TEST_SUITE_P(Depths, OnAnyTrueColorDepth,
                         ::testing::Values("1920x1080x15", "1920x1080x16", "1920x1080x30"),
                         [](const auto& test) {
                           const std::string s = test.param;
                           return "Depth" + s.substr(s.rfind('x') + 1);
                         });

// A screen that is not TrueColor.
class OnAnotherVisual : public ::testing::TestWithParam<const char*> {};

TEST_P(OnAnotherVisual, SaysSoInOneLineAndExitsOne) {
  ZAZ_REQUIRE_TOOL("Xvfb");
  xtest::XvfbServer server(GetParam());
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server.display()));
  const auto status = zaz.Wait(10'000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status);
  const std::string err = zaz.Stderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_NE(err.find("TrueColor"), std::string::npos) << err;
  EXPECT_NE(err.find(server.display()), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Visuals, OnAnotherVisual, ::testing::Values("640x480x8"),
                         [](const auto& test) {
                           const std::string s = test.param;
                           std::ostringstream name;
                           name << "Depth" << s.substr(s.rfind('x') + 1);
                           return name.str();
                         });

}  // namespace
