// The rectangle arithmetic the backends share: offsets, 64-bit bounds, bands of rows, and
// the black around a read's on-screen part.
#include "platform/common/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using platform::Bounds;
using platform::Pixel;
using platform::ScreenRect;

// True where all four edges match, so empty rectangles at different places still differ; Empty()
// is checked apart.
bool Same(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Geometry, OffsetMovesEveryEdge) {
  struct Case {
    ScreenRect r;
    std::int32_t dx, dy;
    ScreenRect moved;
  };
  // Offset adds dx to left and right and dy to top and bottom; the last case lands exactly on
  // INT32_MIN, the farthest left a 32-bit edge can go.
  const Case cases[] = {
      {{10, 20, 30, 40}, 0, 0, {10, 20, 30, 40}},
      {{10, 20, 30, 40}, -10, -20, {0, 0, 20, 20}},    // into a surface at (10, 20)
      {{-5, -5, 5, 5}, 1920, 0, {1915, -5, 1925, 5}},  // onto a second output
      {{0, 0, 0, 0}, 7, 9, {7, 9, 7, 9}},              // empty stays empty
      {{INT32_MIN + 1, 0, -1, 1}, -1, 0, {INT32_MIN, 0, -2, 1}},
  };
  for (const Case& c : cases) {
    const ScreenRect got = platform::Offset(c.r, c.dx, c.dy);
    EXPECT_TRUE(Same(got, c.moved)) << c.r.left << "," << c.r.top << " by " << c.dx << "," << c.dy;
    // A shift keeps width and height, so emptiness never changes.
    EXPECT_EQ(got.Empty(), c.r.Empty());
  }
}

TEST(Geometry, RelativeToTakesAPartIntoItsRectanglesOwnCoordinates) {
  struct Case {
    ScreenRect part;
    std::int32_t x, y;
    ScreenRect inside;
  };
  // RelativeTo subtracts (x, y) from every edge: with x = -3 and y = -4, (0, 0, 5, 5) becomes (3,
  // 4, 8, 9); x = -INT32_MAX + 1 puts the right edge exactly on INT32_MAX.
  const Case cases[] = {
      {{10, 20, 30, 40}, 10, 20, {0, 0, 20, 20}},
      {{0, 0, 5, 5}, -3, -4, {3, 4, 8, 9}},  // a read that starts off it
      {{0, 0, 1, 1}, -INT32_MAX + 1, 0, {INT32_MAX - 1, 0, INT32_MAX, 1}},  // the farthest read
      {{0, 0, 100, 100}, -100, 0, {100, 0, 200, 100}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(platform::RelativeTo(c.part, c.x, c.y), c.inside)) << c.x << "," << c.y;
}

TEST(Geometry, BoundsHoldEveryBoxAndTellWhenTheyPass32Bits) {
  struct Box {
    std::int64_t l, t, r, b;
  };
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    bool empty, fits;
    ScreenRect rect;  // where it fits and is not empty
  };
  // Bounds grows to the union of the boxes added: (0, 0, 10, 10) and (100, -50, 110, 5) give (0,
  // -50, 110, 10); Fits32 turns false once an edge leaves 32 bits.
  const Case cases[] = {
      {"nothing added", {}, true, false, {}},
      {"one box", {{1, 2, 3, 4}}, false, true, {1, 2, 3, 4}},
      {"two apart", {{0, 0, 10, 10}, {100, -50, 110, 5}}, false, true, {0, -50, 110, 10}},
      {"one inside another", {{0, 0, 10, 10}, {2, 2, 3, 3}}, false, true, {0, 0, 10, 10}},
      {"at the 32-bit edges",
       {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
       false,
       true,
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {"past the right edge", {{0, 0, std::int64_t{INT32_MAX} + 1, 1}}, false, false, {}},
      {"past the top edge", {{0, std::int64_t{INT32_MIN} - 1, 1, 1}}, false, false, {}},
  };
  for (const Case& c : cases) {
    Bounds bounds;
    for (const Box& b : c.boxes) bounds.Add(b.l, b.t, b.r, b.b);
    EXPECT_EQ(bounds.Empty(), c.empty) << c.what;
    // With no box added only Empty is asked, and Rect is compared only where Fits32 holds.
    if (c.boxes.empty()) continue;
    EXPECT_EQ(bounds.Fits32(), c.fits) << c.what;
    if (c.fits) {
      EXPECT_TRUE(Same(bounds.Rect(), c.rect)) << c.what;
    }
  }
}

TEST(Geometry, BandsCoverEveryRowOnceInOrder) {
  struct Case {
    int rows, band;
    std::vector<std::pair<int, int>> bands;  // (top, rows)
  };
  // Bands run top to bottom, the last holding what is left: 40 rows in bands of 16 give (0, 16),
  // (16, 16), (32, 8); no rows give no band.
  const Case cases[] = {
      {0, 16, {}},
      {1, 16, {{0, 1}}},
      {16, 16, {{0, 16}}},
      {40, 16, {{0, 16}, {16, 16}, {32, 8}}},
      {3, 1, {{0, 1}, {1, 1}, {2, 1}}},
      {3, 0, {{0, 1}, {1, 1}, {2, 1}}},  // a band is at least a row
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> seen;
    EXPECT_TRUE(
        platform::ForBands(c.rows, c.band, [&](int top, int n) { seen.emplace_back(top, n); }));
    EXPECT_EQ(seen, c.bands) << c.rows << " rows in bands of " << c.band;
  }
  // A band that fails ends the loop there.
  std::vector<int> tops;
  // Returning false at top 16 stops the walk, so the band at 32 is never visited and ForBands
  // returns false.
  EXPECT_FALSE(platform::ForBands(40, 16, [&](int top, int) {
    tops.push_back(top);
    return top < 16;
  }));
  EXPECT_EQ(tops, (std::vector<int>{0, 16}));
}

TEST(Geometry, RowsPerBandIsAtLeastOne) {
  // The first argument over the second, rounded down: 1048576 / 4000 = 262.1 gives 262, and a
  // quotient below one is raised to one.
  EXPECT_EQ(platform::RowsPerBand(1 << 20, 4096), 256);
  EXPECT_EQ(platform::RowsPerBand(1 << 20, 4000), 262);
  EXPECT_EQ(platform::RowsPerBand(1 << 20, std::int64_t{1} << 30), 1);  // wider than the cap
}

TEST(Geometry, FillOutsideBlacksOnlyAroundTheInnerPartAndNothingPastTheRow) {
  // A 6 x 4 read in a buffer of stride 8: the two pixels past each row are guards.
  constexpr int kW = 6, kH = 4, kStride = 8;
  // kOld marks read pixels left alone and kGuard the padding past each row; black is 0, so neither
  // can be taken for it.
  constexpr Pixel kOld = 0x123456, kGuard = 0xABCDEF;
  struct Case {
    const char* what;
    ScreenRect inner;
    const char* black;  // row by row, 'x' where the pixel turns black
  };
  const Case cases[] = {
      {"the middle",
       {1, 1, 5, 3},
       "xxxxxx"
       "x....x"
       "x....x"
       "xxxxxx"},
      {"all of it",
       {0, 0, 6, 4},
       "......"
       "......"
       "......"
       "......"},
      {"nothing on the screen",
       {},
       "xxxxxx"
       "xxxxxx"
       "xxxxxx"
       "xxxxxx"},
      {"the right edge off",
       {0, 0, 3, 4},
       "...xxx"
       "...xxx"
       "...xxx"
       "...xxx"},
      {"the top rows off",
       {0, 2, 6, 4},
       "xxxxxx"
       "xxxxxx"
       "......"
       "......"},
  };
  for (const Case& c : cases) {
    std::vector<Pixel> buf(std::size_t(kStride) * kH, kGuard);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) buf[std::size_t(y) * kStride + x] = kOld;
    // Only the parts of the read area outside inner turn black; an empty inner blackens all of it.
    platform::FillOutside(buf.data(), kStride, kW, kH, c.inner);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(buf[std::size_t(y) * kStride + x], c.black[y * kW + x] == 'x' ? 0u : kOld)
            << c.what << " at " << x << "," << y;
      // Both padding pixels must keep kGuard: no fill may run past the read's width into the
      // stride.
      EXPECT_EQ(buf[std::size_t(y) * kStride + kW], kGuard) << c.what;
      EXPECT_EQ(buf[std::size_t(y) * kStride + kW + 1], kGuard) << c.what;
    }
  }
}

}  // namespace
