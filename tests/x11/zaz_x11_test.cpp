// zaz itself on a private Xvfb: a patterned root with an ordinary window on it, the real
// binary started on it, the pointer moved through XTest, the screen read back after.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/x11/x11_fixture.h"

using xtest::Image;
using xtest::Rect;

namespace {

constexpr Rect kWindow{0, 150, 590, 600};   // under the saucer's first legs, from (0, 550)
constexpr int kHomeX = 1700, kHomeY = 100;  // the pointer's rest, away from the flight
// Where saucer frames are looked for: the window and above it, left of the banner.
constexpr Rect kSearch{0, 70, 590, 760};
// What may differ once zaz has gone: the banner, never erased, and the starting cells of
// leftward legs (at PosX 801 .. 900, PosY 900), which such a leg does not put back.
constexpr Rect kBanner{590, 490, 800, 50};
constexpr Rect kLeftwardStarts{801, 900, 176, 65};

std::string Describe(int status) {
  std::ostringstream s;
  if (WIFEXITED(status)) s << "exit status " << WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    s << "killed by signal " << WTERMSIG(status) << (WCOREDUMP(status) ? " (core)" : "");
  return s.str();
}

std::string ExitedZero(const std::optional<int>& status) {
  if (!status) return "still running";
  return Describe(*status);
}

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class ZazOnX11 : public ::testing::Test {
 protected:
  // The screen the server has: width x height x depth.
  virtual std::string ScreenSpec() const { return "1920x1080x24"; }
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    server_ = std::make_unique<xtest::XvfbServer>(ScreenSpec());
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    screen_->PaintRoot();
    window_ = screen_->MapWindow(kWindow);
    screen_->MovePointer(kHomeX, kHomeY);
    start_ = screen_->GrabAll();
    // The patterns as a screen of this depth holds them: their low bits.
    const int depth = std::stoi(ScreenSpec().substr(ScreenSpec().rfind('x') + 1));
    const std::uint32_t bits = depth >= 24 ? 0xFFFFFFu : (1u << depth) - 1;
    int wrong = 0;
    for (int y = 0; y < start_.h; ++y)
      for (int x = 0; x < start_.w; ++x)
        wrong += start_.At(x, y) !=
                 ((kWindow.Contains(x, y) ? xtest::WindowPattern(x - kWindow.x, y - kWindow.y)
                                          : xtest::RootPattern(x, y)) &
                  bits);
    ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
  }
  void TearDown() override {
    // The flight is seeded with the UTC time of day zaz starts at, a few milliseconds after
    // this: with it, zaz-sim can fly the same flight again.
    if (HasFailure() && !started_utc_.empty())
      std::fprintf(stderr, "zaz was started at %s UTC (zaz-sim wander --time %s ...)\n",
                   started_utc_.c_str(), started_utc_.c_str());
    zaz_.reset();
    screen_.reset();
    server_.reset();
  }
  void StartZaz() {
    started_utc_ = UtcNow();
    zaz_ = std::make_unique<xtest::Child>(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  }
  static std::string UtcNow() {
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

  // Waits until `count` different saucer frames have been seen over the window.
  ::testing::AssertionResult SeeSaucer(int count, int timeout_ms) {
    const Image before = Crop(start_, kSearch);
    std::vector<xtest::Sighting> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended before flying";
      const Image now = screen_->Grab(kSearch);
      if (auto s = xtest::FindSaucer(now, before, kWindow, kSearch))
        if (std::find(seen.begin(), seen.end(), *s) == seen.end()) seen.push_back(*s);
      if (int(seen.size()) >= count) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return ::testing::AssertionFailure()
           << "saw " << seen.size() << " of " << count << " saucer frames over the window";
  }

  static Image Crop(const Image& from, const Rect& r) {
    Image out{r.x, r.y, r.w, r.h, {}};
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) out.px.push_back(from.At(x, y));
    return out;
  }

  // Pixels that differ from the starting screen outside `allowed`, with where they lie.
  ::testing::AssertionResult ScreenAsAtStart(const std::vector<Rect>& allowed) {
    const Image now = screen_->GrabAll();
    const std::string changed = xtest::ChangedOutside(now, start_, allowed);
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed;
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<xtest::Child> zaz_;
  unsigned long window_ = 0;
  Image start_;
  std::string started_utc_;
};

// Each way the program is told to stop while it still waits for wander mode (the first
// 100 ms): it ends with status 0 and has drawn nothing, not even the banner.
enum class Ending { kPointer, kCloseCommand, kSigterm, kSigint, kSighup };

class EndsBeforeTheFlight : public ZazOnX11, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsBeforeTheFlight, WithNothingDrawn) {
  screen_->WatchRoot();
  StartZaz();
  // zaz maps its window once the form is built: the 100 ms start from about then.
  const unsigned long main_window = screen_->WaitForMap(window_, 10'000);
  ASSERT_NE(main_window, 0u) << "zaz mapped no window; " << zaz_->Stderr();
  switch (GetParam()) {
    case Ending::kPointer:
      screen_->MovePointer(kHomeX, kHomeY - 51);
      break;
    case Ending::kCloseCommand:
      screen_->SendClose(main_window);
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
  const auto status = zaz_->Wait(10'000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ExitedZero(status);
  EXPECT_EQ(zaz_->Stderr(), "");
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
  StartZaz();
  ASSERT_TRUE(SeeSaucer(1, 30'000)) << zaz_->Stderr();
  kill(zaz_->pid(), GetParam());
  const auto status = zaz_->Wait(5'000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ExitedZero(status);
  EXPECT_EQ(zaz_->Stderr(), "");
  EXPECT_TRUE(ScreenAsAtStart({kBanner, kLeftwardStarts}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInFlight, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& test) {
                           return std::string(test.param == SIGTERM  ? "Sigterm"
                                              : test.param == SIGINT ? "Sigint"
                                                                     : "Sighup");
                         });

TEST_F(ZazOnX11, LostServerEndsItQuietlyWithoutACore) {
  StartZaz();
  ASSERT_TRUE(SeeSaucer(1, 30'000)) << zaz_->Stderr();
  screen_.reset();
  server_->Kill(SIGKILL);
  const auto status = zaz_->Wait(10'000);
  ASSERT_TRUE(status) << "zaz still runs without its display";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status);
  EXPECT_EQ(zaz_->Stderr(), "");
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
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << Describe(*status);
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
  StartZaz();
  bool flew = false;
  const Image before = Crop(start_, kSearch);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!flew && std::chrono::steady_clock::now() < until && !zaz_->Wait(0)) {
    const Image now = screen_->Grab(kSearch);
    int changed = 0;
    for (std::size_t i = 0; i < now.px.size(); ++i) changed += now.px[i] != before.px[i];
    flew = changed > 1000;  // about a frame's opaque pixels
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  ASSERT_TRUE(flew) << "nothing drawn over the window; " << zaz_->Stderr();
  screen_->MovePointer(kHomeX + 51, kHomeY);
  const auto status = zaz_->Wait(30'000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ExitedZero(status);
  EXPECT_EQ(zaz_->Stderr(), "");
  EXPECT_TRUE(ScreenAsAtStart({kBanner, kLeftwardStarts}));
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
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << Describe(*status);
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
