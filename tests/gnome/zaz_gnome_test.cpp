// zaz itself on a headless GNOME Shell of its own, started as a GNOME session starts its
// programs (WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of the shell's Xwayland): a patterned
// Wayland window beside the desktop, the pointer resting at home, the screen looked at
// through the shell's screenshots. GNOME offers no layer shell, so zaz flies the X11
// overlay there, blind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/gnome/gnome_fixture.h"
#include "tests/wayland/sway_fixture.h"

using gnometest::Image;
using gnometest::Rect;

namespace {

constexpr int kHomeX = 1700, kHomeY = 200;  // the pointer's rest, away from the flight
// The test window, placed by the test where the saucer flies (x up to about 1000, y up to
// about 765, and the leftward legs' row at 900): the banner lies over it, and the desktop
// shows above it and left of it.
constexpr Rect kWindow{450, 260, 1000, 700};
// The top bar: its clock changes on its own.
constexpr Rect kTopBar{0, 0, 1920, 40};
// Where saucer frames are looked for, over the window and over the desktop: everywhere but
// the top bar, the banner, the leftward legs' starting cells and the cursor at home.
constexpr Rect kOverWindow[] = {
    {450, 260, 1000, 230},  // above the banner
    {450, 540, 1000, 355},  // below it, above the leftward legs' row
};
constexpr Rect kOverDesktop[] = {
    {0, 40, 450, 855},     // left of the window
    {450, 40, 1240, 220},  // above it, left of home
};

std::string Describe(const std::optional<int>& status) {
  if (!status) return "still running";
  std::ostringstream s;
  if (WIFEXITED(*status)) s << "exit status " << WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) s << "killed by signal " << WTERMSIG(*status);
  return s.str();
}

bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

class ZazOnGnome : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_SKIP_OR_FAIL_IF(gnometest::Missing());
    shell_ = std::make_unique<gnometest::GnomeShell>();
    client_ = std::make_unique<wltest::Client>(shell_->runtime_dir(), shell_->wayland_display());
    client_->OpenWindow(xtest::WindowPattern, kWindow.w, kWindow.h);
    // GNOME places a new window where it likes: the test puts it where it wants it.
    shell_->Eval(
        "global.get_window_actors().map(a => a.meta_window)"
        ".filter(w => w.get_title() == 'zaz test window')"
        ".forEach(w => w.move_frame(false, " +
        std::to_string(kWindow.x) + ", " + std::to_string(kWindow.y) + "))");
    shell_->MovePointer(kHomeX, kHomeY);
    // The window shows once the shell has drawn it where it was put: until then, look again.
    int wrong = -1;
    for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      start_ = shell_->GrabAll();
      wrong = 0;
      for (int y = kWindow.y; y < kWindow.y + kWindow.h; ++y)
        for (int x = kWindow.x; x < kWindow.x + kWindow.w; ++x)
          wrong += start_.At(x, y) != xtest::WindowPattern(x - kWindow.x, y - kWindow.y);
    }
    ASSERT_EQ(wrong, 0) << "the test window is not where the test put it";
  }
  void TearDown() override {
    if (zaz_ && !zaz_->Wait(0)) {
      kill(zaz_->pid(), SIGKILL);
      zaz_->Wait(5'000);
    }
    zaz_.reset();
    client_.reset();
    shell_.reset();
  }
  void StartZaz() { zaz_ = std::make_unique<xtest::Child>(ZAZ_BINARY, shell_->ClientEnv()); }

  // Waits until `count` different saucer frames have been seen in `searches`, each with
  // `before` showing through its white key; notes whether the banner was seen meanwhile.
  template <std::size_t N>
  ::testing::AssertionResult SeeSaucer(int count, const Rect (&searches)[N], const Image& before,
                                       int timeout_ms) {
    std::vector<xtest::Sighting> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended: " << zaz_->Stderr();
      const Image now = shell_->GrabAll();
      for (const Rect& search : searches)
        if (auto s = xtest::FindSaucer(now, before, search, search))
          if (std::find(seen.begin(), seen.end(), *s) == seen.end()) seen.push_back(*s);
      banner_seen_ = banner_seen_ || (WhiteIn(now, Rect{600, 500, 150, 12}) &&
                                      WhiteIn(now, Rect{600, 516, 400, 12}));
      if (int(seen.size()) >= count) {
        last_seen_ = now;
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure()
           << "saw " << seen.size() << " of " << count << " saucer frames; the screen is in "
           << Save(shell_->GrabAll(), "screen");
  }

  // A picture of the screen kept beside the test (its /tmp is private), as PPM.
  static std::string Save(const Image& img, const std::string& what) {
    return wltest::SavePpm(img, std::string(ZAZ_TEST_OUTPUT) + "/zaz-gnome-" + what + "-" +
                                    std::to_string(getpid()) + ".ppm");
  }

  // Nothing of zaz left: the screen is `expected` but for the top bar's clock.
  ::testing::AssertionResult NothingLeft(const Image& expected) {
    const Image now = shell_->GrabAll();
    const std::string changed = xtest::ChangedOutside(now, expected, {kTopBar});
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed << "; the screen is in " << Save(now, "after");
  }

  std::unique_ptr<gnometest::GnomeShell> shell_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<xtest::Child> zaz_;
  Image start_, last_seen_;
  bool banner_seen_ = false;
};

// A signal in mid-flight, or the session going away: zaz ends with status 0, and leaves
// nothing of its own on the screen.
enum class Ending { kSigterm, kLostSession };

void PrintTo(Ending e, std::ostream* os) { *os << int(e); }

class GnomeEndsInFlight : public ZazOnGnome, public ::testing::WithParamInterface<Ending> {};

TEST_P(GnomeEndsInFlight, WithStatusZeroAndNothingLeft) {
  StartZaz();
  Rect everywhere[4];
  std::copy(std::begin(kOverWindow), std::end(kOverWindow), everywhere);
  std::copy(std::begin(kOverDesktop), std::end(kOverDesktop), everywhere + 2);
  ASSERT_TRUE(SeeSaucer(1, everywhere, start_, 60'000));
  if (GetParam() == Ending::kSigterm) {
    kill(zaz_->pid(), SIGTERM);
  } else {
    client_.reset();
    shell_->Kill();
  }
  const auto status = zaz_->Wait(10'000);
  ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz_->Stderr(), "");
  if (GetParam() == Ending::kSigterm) {
    EXPECT_TRUE(NothingLeft(start_));
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, GnomeEndsInFlight,
                         ::testing::Values(Ending::kSigterm, Ending::kLostSession),
                         [](const ::testing::TestParamInfo<Ending>& param_info) {
                           return std::string(param_info.param == Ending::kSigterm ? "Sigterm"
                                                                                   : "LostSession");
                         });

}  // namespace
