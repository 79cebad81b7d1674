// Which pixel of a screen copy stands for a screen pixel: a turned or flipped output's copy
// lies as the output's own picture does, and a scaled copy holds several device pixels to a
// screen pixel.
#include "platform/wayland/output_transform.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <set>
#include <utility>

namespace {

using namespace platform::wayland;

// A 4 x 3 output (as the screen shows it): where its top-left pixel and the one right of it
// lie in the copy, for each of the eight transforms.
struct TurnCase {
  std::int32_t transform;
  bool sideways;
  CopyPoint corner, next;
};
constexpr std::int64_t kW = 4, kH = 3;
const TurnCase kTurns[] = {
    {WL_OUTPUT_TRANSFORM_NORMAL, false, {0, 0}, {1, 0}},
    {WL_OUTPUT_TRANSFORM_90, true, {0, 3}, {0, 2}},
    {WL_OUTPUT_TRANSFORM_180, false, {3, 2}, {2, 2}},
    {WL_OUTPUT_TRANSFORM_270, true, {2, 0}, {2, 1}},
    {WL_OUTPUT_TRANSFORM_FLIPPED, false, {3, 0}, {2, 0}},
    {WL_OUTPUT_TRANSFORM_FLIPPED_90, true, {0, 0}, {0, 1}},
    {WL_OUTPUT_TRANSFORM_FLIPPED_180, false, {0, 2}, {1, 2}},
    {WL_OUTPUT_TRANSFORM_FLIPPED_270, true, {2, 3}, {2, 2}},
};

TEST(OutputTransform, EachTransformIsUndoneWhereTheCopyPutsThePixel) {
  for (const TurnCase& c : kTurns) {
    SCOPED_TRACE(::testing::Message() << "transform " << c.transform);
    EXPECT_EQ(Sideways(c.transform), c.sideways);
    const CopyPoint corner = UntransformPixel(c.transform, kW, kH, 0, 0);
    const CopyPoint next = UntransformPixel(c.transform, kW, kH, 1, 0);
    EXPECT_EQ(corner.u, c.corner.u);
    EXPECT_EQ(corner.v, c.corner.v);
    EXPECT_EQ(next.u, c.next.u);
    EXPECT_EQ(next.v, c.next.v);
  }
}

TEST(OutputTransform, EveryScreenPixelHasItsOwnPlaceInTheCopy) {
  for (const TurnCase& c : kTurns) {
    SCOPED_TRACE(::testing::Message() << "transform " << c.transform);
    // The copy lies on its side where the output is turned a quarter.
    const std::int64_t cw = c.sideways ? kH : kW, ch = c.sideways ? kW : kH;
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::int64_t r = 0; r < kH; ++r)
      for (std::int64_t i = 0; i < kW; ++i) {
        const CopyPoint at = UntransformPixel(c.transform, kW, kH, i, r);
        EXPECT_TRUE(at.u >= 0 && at.u < cw && at.v >= 0 && at.v < ch) << i << "," << r;
        seen.insert({at.u, at.v});
      }
    EXPECT_EQ(seen.size(), std::size_t(kW * kH));
  }
}

TEST(OutputTransform, ThePixelsMiddleSampleIsTaken) {
  struct Case {
    std::uint64_t i, pixels, device, sample;
  };
  const Case cases[] = {
      {0, 5, 5, 0},                                                  // unscaled: the pixel
      {4, 5, 5, 4},                                                  // itself
      {0, 3, 6, 1},                                                  // scale 2: the second
      {2, 3, 6, 5},                                                  // of each two
      {1, 3, 9, 4},                                                  // scale 3: the middle
      {0, 2, 3, 0},                                                  // scale 1.5: the first,
      {1, 2, 3, 2},                                                  // the last
      {3, 4, 2, 1},                                                  // fewer than the pixels
      {(1ull << 30) - 1, 1ull << 30, 1ull << 31, (1ull << 31) - 1},  // past 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.i << " of " << c.pixels << " over " << c.device);
    EXPECT_EQ(MiddleSample(c.i, c.pixels, c.device), c.sample);
  }
}

}  // namespace
