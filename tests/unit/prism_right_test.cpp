// The frame strip the program carries, as the move routines rely on it: its size, where
// the saucer lies in each frame, how much of it is opaque, its near-white glints, and the
// white the colour key sees where a frame is transparent.
#include "assets/prism_right.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/design.h"

namespace {

constexpr int kW = design::kFrameWidth, kH = design::kFrameHeight;

bool NearWhite(TColor c) {
  return (c >> 16 & 0xFF) >= 250 && (c >> 8 & 0xFF) >= 250 && (c & 0xFF) >= 250;
}

class PrismRightTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    list_ = std::make_unique<TImageList>(nullptr);
    LoadPrismRight(*list_);
  }
  static void TearDownTestSuite() { list_.reset(); }
  static std::unique_ptr<TImageList> list_;
};
std::unique_ptr<TImageList> PrismRightTest::list_;

TEST_F(PrismRightTest, FiveFramesOf77By65) {
  EXPECT_EQ(list_->Count(), 5);
  EXPECT_EQ(list_->Width(), kW);
  EXPECT_EQ(list_->Height(), kH);
}

class PrismRightFrameTest : public PrismRightTest, public ::testing::WithParamInterface<int> {};

TEST_P(PrismRightFrameTest, OpaqueOnlyInsideColumns1To75AndRows12To52) {
  const int k = GetParam();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (x < 1 || x > 75 || y < 12 || y > 52) {
        ASSERT_FALSE(list_->FrameOpaque(k, x, y)) << "frame " << k << " at " << x << "," << y;
      }
}

TEST_P(PrismRightFrameTest, OpaqueCountAndGlints) {
  const int k = GetParam();
  int opaque = 0, near_white = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!list_->FrameOpaque(k, x, y)) continue;
      const TColor c = list_->FrameColour(k, x, y);
      ++opaque;
      near_white += NearWhite(c);
      ASSERT_NE(c, clWhite) << "frame " << k << " at " << x << "," << y;
    }
  // So 2,713 to 2,765 of the 5,005 pixels are transparent.
  EXPECT_GE(opaque, 2240) << "frame " << k;
  EXPECT_LE(opaque, 2292) << "frame " << k;
  EXPECT_GE(near_white, 3) << "frame " << k;
  EXPECT_LE(near_white, 7) << "frame " << k;
}

TEST_P(PrismRightFrameTest, BlackUnderTheMaskWhiteThroughGetBitmap) {
  const int k = GetParam();
  TBitmap bitmap;
  list_->GetBitmap(k, &bitmap);
  ASSERT_EQ(bitmap.Width(), kW);
  ASSERT_EQ(bitmap.Height(), kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool opaque = list_->FrameOpaque(k, x, y);
      const TColor colour = list_->FrameColour(k, x, y);
      if (!opaque) {
        ASSERT_EQ(colour, clBlack) << "frame " << k << " at " << x << "," << y;
      }
      ASSERT_EQ(bitmap.ScanLine(y)[x], opaque ? colour : clWhite)
          << "frame " << k << " at " << x << "," << y;
    }
}

// The loop 0, 1, 2, 3, 4, 0 must show the disc turning at every step, the wrap included.
TEST_P(PrismRightFrameTest, DiffersFromTheNextFrame) {
  const int k = GetParam(), next = (k + 1) % 5;
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      differ += list_->FrameOpaque(k, x, y) != list_->FrameOpaque(next, x, y) ||
                list_->FrameColour(k, x, y) != list_->FrameColour(next, x, y);
  EXPECT_GT(differ, 0) << "frames " << k << " and " << next;
}

INSTANTIATE_TEST_SUITE_P(EachFrame, PrismRightFrameTest, ::testing::Range(0, 5));

}  // namespace
