// zaz itself on a headless KWin of its own: a patterned window over the whole output, the
// test's fake-input pointer resting at home, the real binary started with WAYLAND_DISPLAY,
// the screen looked at through KWin's screenshots (no cursor in them). KWin offers no screen
// copy, so zaz flies blind: its white and the box it puts back show the window as it is now.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/kde/kwin_fixture.h"

using wltest::Describe;
using wltest::ExitedWith;
using wltest::Image;
using wltest::Rect;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kHomeX = 1700, kHomeY = 100;  // the pointer's rest, away from the flight
// Where saucer frames are looked for: everywhere but where the banner and the leftward
// legs' starting cells change the screen too, and the home box.
constexpr Rect kSearches[] = {
    {0, 0, 590, 1080},     // left of the banner
    {590, 0, 1050, 490},   // above it, left of the home box
    {590, 540, 1330, 355}  // below it, above the leftward legs
};
constexpr Rect kBanner{590, 490, 800, 50};

// The window's two patterns: no pixel white, and the two differ everywhere.
std::uint32_t Before(int x, int y) { return xtest::WindowPattern(x, y); }
std::uint32_t After(int x, int y) { return xtest::RootPattern(x, y); }

Image Painted(std::uint32_t (*pattern)(int, int)) {
  Image img{0, 0, kWidth, kHeight, std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight)};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) img.px[std::size_t(y) * kWidth + x] = pattern(x, y);
  return img;
}

class ZazOnKWin : public ::testing::Test {
 protected:
  // With `pointer`, the test's pointer rests at home before zaz starts; without, the seat
  // never has one.
  void Start(bool pointer) {
    if (const std::string missing = kdetest::MissingTool(); !missing.empty())
      return kdetest::SkipOrFailWithout(missing);
    kwin_ = std::make_unique<kdetest::KWinServer>();
    client_ = std::make_unique<wltest::Client>(*kwin_);
    if (pointer) {
      client_->AddPointer();
      client_->MovePointer(kHomeX, kHomeY);
    }
    client_->OpenWindow(Before);
    shows_ = Painted(Before);
    // KWin shows a new window once it has placed it: until then, look again.
    bool placed = false;
    for (int tries = 0; tries < 100 && !placed; ++tries) {
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      placed = xtest::ChangedOutside(kwin_->GrabAll(), shows_, {}).empty();
    }
    ASSERT_TRUE(placed) << "the fixture's screen is not what it painted: "
                        << xtest::ChangedOutside(kwin_->GrabAll(), shows_, {});
    zaz_ = std::make_unique<xtest::Child>(ZAZ_BINARY, kwin_->ClientEnv());
  }
  void TearDown() override {
    zaz_.reset();
    client_.reset();
    kwin_.reset();
  }

  // The window is painted anew: from now on zaz's white must show the new picture.
  void Repaint() {
    client_->PaintWindow(After);
    shows_ = Painted(After);
  }

  // Waits until `count` different saucer frames have been seen over the window, each with
  // the window as it is now showing through its white and all around it; notes whether the
  // banner was seen meanwhile.
  ::testing::AssertionResult SeeSaucer(int count, int timeout_ms) {
    std::vector<xtest::Sighting> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended before flying";
      const Image now = kwin_->GrabAll();
      for (const Rect& search : kSearches)
        if (auto s = xtest::FindSaucer(now, shows_, search, search))
          if (std::find(seen.begin(), seen.end(), *s) == seen.end()) seen.push_back(*s);
      banner_seen_ = banner_seen_ || (WhiteIn(now, Rect{600, 500, 150, 12}) &&
                                      WhiteIn(now, Rect{600, 516, 400, 12}));
      if (int(seen.size()) >= count) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "saw " << seen.size() << " of " << count
           << " saucer frames over the window; the screen is in " << SaveScreen();
  }

  std::string SaveScreen() {
    return wltest::SavePpm(kwin_->GrabAll(),
                           "/tmp/zaz-kde-screen-" + std::to_string(getpid()) + ".ppm");
  }

  // Once zaz has gone nothing of it is left: the screen is the window as it is now.
  ::testing::AssertionResult NothingLeft() {
    const std::string changed = xtest::ChangedOutside(kwin_->GrabAll(), shows_, {});
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed << "; the screen is in " << SaveScreen();
  }

  std::unique_ptr<kdetest::KWinServer> kwin_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<xtest::Child> zaz_;
  Image shows_;  // what the window shows
  bool banner_seen_ = false;
};

// SIGTERM in mid-flight, with the pointer resting at home or with no pointer ever (zaz
// flies on, quietly, until then): status 0 and nothing of zaz left on the screen.
class EndsBySignal : public ZazOnKWin, public ::testing::WithParamInterface<bool> {};

TEST_P(EndsBySignal, WithStatusZeroAndNothingLeft) {
  Start(GetParam());
  if (IsSkipped() || HasFailure()) return;
  ASSERT_TRUE(SeeSaucer(2, 30'000)) << zaz_->Stderr();
  kill(zaz_->pid(), SIGTERM);
  const auto status = zaz_->Wait(10'000);
  ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz_->Stderr(), "");
  client_->Sync();
  EXPECT_TRUE(NothingLeft());
}

INSTANTIATE_TEST_SUITE_P(Pointer, EndsBySignal, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "AtHome" : "NeverThere");
                         });

}  // namespace
