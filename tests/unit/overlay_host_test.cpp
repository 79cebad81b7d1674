// How a backend hosts the overlay: its tiles, the read through it, the repaint clock and the
// settle, each on a small overlay with a stand-in for the screen and the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/overlay/host.h"

namespace {

using platform::Pixel;
using platform::ScreenRect;
using platform::overlay::kLiveDesktop;
using platform::overlay::Overlay;
using platform::overlay::ReadThrough;
using platform::overlay::RepaintClock;
using platform::overlay::TileGrid;

bool Same(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The stand-in clock, in microseconds.
std::int64_t fake_now = 0;
std::int64_t FakeNow() { return fake_now; }

TEST(TileGrid, TilesAreCutAtTheEdgesAndARectangleTouchesOnlyItsOwn) {
  // 300 x 200 in tiles of 128: three across (the last 44 wide), two down (the last 72 high).
  const TileGrid grid(300, 200, 128, 128);
  EXPECT_EQ(grid.Across(), 3);
  EXPECT_EQ(grid.Down(), 2);
  EXPECT_EQ(grid.Count(), 6);
  EXPECT_TRUE(Same(grid.Tile(0), ScreenRect{0, 0, 128, 128}));
  EXPECT_TRUE(Same(grid.Tile(2), ScreenRect{256, 0, 300, 128}));
  EXPECT_TRUE(Same(grid.Tile(5), ScreenRect{256, 128, 300, 200}));
  struct Case {
    ScreenRect r;
    std::vector<std::pair<int, ScreenRect>> touched;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, {{0, {0, 0, 1, 1}}}},
      {{127, 127, 129, 129},
       {{0, {127, 127, 128, 128}},
        {1, {128, 127, 129, 128}},
        {3, {127, 128, 128, 129}},
        {4, {128, 128, 129, 129}}}},
      {{128, 0, 256, 128}, {{1, {128, 0, 256, 128}}}},  // a tile exactly
      {{250, 190, 300, 200}, {{4, {250, 190, 256, 200}}, {5, {256, 190, 300, 200}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, ScreenRect>> seen;
    grid.ForTiles(c.r, [&](int i, const ScreenRect& part) { seen.emplace_back(i, part); });
    ASSERT_EQ(seen.size(), c.touched.size()) << c.r.left << "," << c.r.top;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k].first, c.touched[k].first) << c.r.left << "," << c.r.top;
      EXPECT_TRUE(Same(seen[k].second, c.touched[k].second)) << c.r.left << "," << c.r.top;
    }
  }
  // One tile over the whole screen (a blind overlay's one window).
  const TileGrid whole(300, 200, 300, 200);
  EXPECT_EQ(whole.Count(), 1);
  EXPECT_TRUE(Same(whole.Tile(0), ScreenRect{0, 0, 300, 200}));
}

// A 4 x 2 screen whose desktop shows 0x100 + x + 4y, read through the overlay.
struct Screen {
  int captures = 0;
  bool fails = false;
  bool Capture(const ScreenRect& on, Pixel* dst, std::int64_t stride) {
    ++captures;
    if (fails) return false;
    for (std::int32_t y = on.top; y < on.bottom; ++y)
      for (std::int32_t x = on.left; x < on.right; ++x)
        dst[std::int64_t{y - on.top} * stride + (x - on.left)] = Pixel(0x100 + x + 4 * y);
    return true;
  }
  platform::overlay::Capture AsCapture() {
    return [this](const ScreenRect& on, Pixel* dst, std::int64_t stride) {
      return Capture(on, dst, stride);
    };
  }
};

TEST(ReadThrough, SeeingBlindFailedAndOffTheScreen) {
  const ScreenRect screen[] = {{0, 0, 4, 2}};
  // The read is 6 x 2 at (-1, 1): a column off each side, the lower row off the bottom;
  // stride 7, the last pixel of each row a guard.
  constexpr Pixel kGuard = 0xDEAD, kBefore = 0xBEEF;
  struct Case {
    const char* what;
    bool blind, fails;
    std::vector<Pixel> row0;  // what the top row (y = 1) reads
  };
  const Case cases[] = {
      {"seeing", false, false, {0, 0x104, 0x105, 0x106, 0x107, 0}},
      {"blind", true, false, {0, kLiveDesktop, kLiveDesktop, kLiveDesktop, kLiveDesktop, 0}},
      {"a failed capture reads blind",
       false,
       true,
       {0, kLiveDesktop, kLiveDesktop, kLiveDesktop, kLiveDesktop, 0}},
  };
  for (const Case& c : cases) {
    Overlay overlay(4, 2);
    Screen s;
    s.fails = c.fails;
    std::vector<Pixel> dst(14, kBefore);
    dst[6] = dst[13] = kGuard;
    ReadThrough(overlay, -1, 1, 6, 2, dst.data(), 7, screen,
                c.blind ? platform::overlay::Capture{} : s.AsCapture(), nullptr);
    EXPECT_EQ(s.captures, c.blind ? 0 : 1) << c.what;
    EXPECT_EQ(std::vector<Pixel>(dst.begin(), dst.begin() + 6), c.row0) << c.what;
    EXPECT_EQ(std::vector<Pixel>(dst.begin() + 7, dst.begin() + 13), std::vector<Pixel>(6, 0))
        << c.what << ": off the bottom reads black";
    EXPECT_EQ(dst[6], kGuard) << c.what;
    EXPECT_EQ(dst[13], kGuard) << c.what;
  }
}

TEST(ReadThrough, EachOutputIsCapturedOnItsOwnAndTheGapReadsBlack) {
  // Two outputs of 2 x 2 with a column between them: a 5 x 2 screen.
  const ScreenRect outputs[] = {{0, 0, 2, 2}, {3, 0, 5, 2}};
  Overlay overlay(5, 2);
  Screen s;
  std::vector<Pixel> dst(5, 0xBEEF);
  ReadThrough(overlay, 0, 0, 5, 1, dst.data(), 5, outputs, s.AsCapture(), nullptr);
  EXPECT_EQ(s.captures, 2);
  EXPECT_EQ(dst, (std::vector<Pixel>{0x100, 0x101, 0, 0x103, 0x104}));
  // An empty read captures and changes nothing.
  ReadThrough(overlay, 0, 0, 0, 1, dst.data(), 5, outputs, s.AsCapture(), nullptr);
  EXPECT_EQ(s.captures, 2);
  EXPECT_EQ(dst[0], 0x100u);
}

TEST(RepaintClock, ACaptureShowsTheDesktopOnlyOnceTheRepaintTimeHasPassed) {
  const ScreenRect screen[] = {{0, 0, 4, 2}};
  Overlay overlay(4, 2);
  Screen s;
  const platform::overlay::Capture capture = s.AsCapture();
  RepaintClock clock(100'000, FakeNow);
  fake_now = 1'000'000;
  std::vector<Pixel> px(8);
  ReadThrough(overlay, 0, 0, 4, 2, px.data(), 4, screen, capture, &clock);  // seen
  // An opaque pixel, then the desktop's own colour again: transparent, not yet repainted.
  const Pixel white = 0xFFFFFF, own = 0x100;
  overlay.Write(0, 0, 1, 1, &white, 1);
  clock.Flushed();
  overlay.Write(0, 0, 1, 1, &own, 1);
  clock.Flushed();
  ASSERT_TRUE(overlay.RepaintPending());
  EXPECT_EQ(clock.LeftUs(), 100'000);
  fake_now += 99'999;
  ReadThrough(overlay, 0, 0, 4, 2, px.data(), 4, screen, capture, &clock);
  EXPECT_TRUE(overlay.RepaintPending()) << "a microsecond too soon";
  fake_now += 1;
  EXPECT_EQ(clock.LeftUs(), 0);
  ReadThrough(overlay, 0, 0, 4, 2, px.data(), 4, screen, capture, &clock);
  EXPECT_FALSE(overlay.RepaintPending());
  EXPECT_EQ(px[0], own);
}

TEST(SettleUntilShown, LooksUntilShownOrTheTimeoutNappingBetween) {
  struct Case {
    int shown_at_look;  // 0: never
    bool result;
    int looks, naps;
  };
  // Naps of 5 ms against a timeout of 20 ms: looks at 0, 5, 10, 15 and 20 ms.
  const Case cases[] = {{1, true, 1, 0}, {3, true, 3, 2}, {0, false, 5, 4}};
  for (const Case& c : cases) {
    fake_now = 0;
    int looks = 0, naps = 0;
    const bool shown =
        platform::overlay::SettleUntilShown([&] { return ++looks == c.shown_at_look; }, FakeNow,
                                            [&] {
                                              ++naps;
                                              fake_now += platform::overlay::kSettleNapUs;
                                            },
                                            20'000);
    EXPECT_EQ(shown, c.result) << c.shown_at_look;
    EXPECT_EQ(looks, c.looks) << c.shown_at_look;
    EXPECT_EQ(naps, c.naps) << c.shown_at_look;
  }
}

}  // namespace
