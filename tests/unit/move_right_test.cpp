// The hover and the rightward leg on a patterned screen: every pixel of every cell, the
// pauses off the virtual clock, and the screen put back.
#include <gtest/gtest.h>

#include <set>

#include "app/design.h"
#include "tests/unit/leg_fixture.h"

namespace {

using platform::sim::SimDesktop;

using design::kFrameHeight;
using design::kFrameWidth;

class MoveRightTest : public LegTest {
 protected:
  // Checks the cell of step s: frame k at (left, top) over the pattern.
  void ExpectCell(int s, int k, int left, int top) {
    const Shot& shot = shots_.at(std::size_t(s));
    ASSERT_EQ(shot.rect.left, left);
    ASSERT_EQ(shot.rect.top, top);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        const int sx = left + x, sy = top + y;
        if (sx < 0 || sy < 0 || sx >= desk().ScreenWidth() || sy >= desk().ScreenHeight()) continue;
        ASSERT_EQ(shot.At(sx, sy), Expected(k, x, y, SimDesktop::PatternAt(sx, sy)))
            << "step " << s << " frame pixel " << x << "," << y;
      }
  }
};

struct LegCase {
  const char* what;
  bool right;  // MoveRight, else MoveStop
  std::int32_t pos_x, pos_y, back_size, steps, delay;
};

TEST_F(MoveRightTest, EveryCellIsItsFrameOverTheSavedBackgroundAndTheBoxGoesBack) {
  const LegCase cases[] = {
      {"seven steps right", true, 300, 200, 1000, 7, 3},
      {"one step right", true, 10, 10, 1000, 1, 4},
      {"a hover", false, 500, 600, 1000, 12, 0},
      {"half off the left edge", true, -50, 300, 1000, 9, 1},
      {"off the bottom right corner", true, 1900, 1050, 1000, 5, 2},
  };
  for (const LegCase& c : cases) {
    SCOPED_TRACE(c.what);
    shots_.clear();
    desk().record() = {};
    KeepShots();
    PosX = c.pos_x;
    PosY = c.pos_y;
    BackSize = c.back_size;
    const std::int64_t start = desk().Elapsed();
    if (c.right)
      form().MoveRight(frames(), PosX, PosY, c.steps, c.delay);
    else
      form().MoveStop(frames(), PosX, PosY, c.steps, c.delay);

    ASSERT_EQ(shots_.size(), std::size_t(c.steps) + 1);  // the cells, then the box
    for (int s = 0; s < c.steps; ++s) ExpectCell(s, s % 5, c.pos_x + (c.right ? s : 0), c.pos_y);
    // The box put back is the one at the starting place, B x B.
    EXPECT_EQ(shots_.back().rect.left, std::max(c.pos_x, 0));
    EXPECT_EQ(shots_.back().rect.top, c.pos_y);
    EXPECT_EQ(desk().record().reads.size(), 1u);
    EXPECT_EQ(PosX, c.pos_x + (c.right ? c.steps : 0));
    EXPECT_EQ(PosY, c.pos_y);
    EXPECT_EQ(BackSize, c.back_size);
    EXPECT_EQ(Changed(), 0);
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
    // Steps - 1 pauses of Delay each, none after the last step; each step is held to the
    // minimum before its pause.
    const auto& pauses = desk().record().pauses;
    ASSERT_EQ(pauses.size(), std::size_t(c.steps - 1));
    for (std::size_t i = 0; i < pauses.size(); ++i) {
      EXPECT_EQ(pauses[i].ms, std::uint32_t(c.delay));
      EXPECT_EQ(pauses[i].at_micros - start, std::int64_t(i + 1) * sprite::kMinimumStepMs * 1000 +
                                                 std::int64_t(i) * c.delay * 1000);
    }
    EXPECT_EQ(desk().Elapsed() - start,
              c.steps * sprite::kMinimumStepMs * 1000 + (c.steps - 1) * c.delay * 1000);
  }
}

TEST_F(MoveRightTest, TheLastOf924StepsMeetsTheBoxEdgeWithEveryKeySampleInside) {
  PosX = 100;
  PosY = 100;
  BackSize = 1000;
  KeepShots();
  const PaceOff pace_off;
  form().MoveRight(frames(), PosX, PosY, 924, 0);
  ASSERT_EQ(desk().record().reads.size(), 1u);
  const platform::ScreenRect box = desk().record().reads[0].rect;
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.right, 1100);
  EXPECT_EQ(box.bottom, 1080);  // the screen ends first
  ASSERT_EQ(shots_.size(), 925u);
  EXPECT_EQ(shots_[923].rect.right, 1100);  // the last cell's right edge is the box's
  ExpectCell(923, 923 % 5, 1023, 100);
  EXPECT_EQ(Changed(), 0);
}

TEST_F(MoveRightTest, TheBoxComesBackAsItWasEvenWhereSomethingRepaintedDuringTheLeg) {
  PosX = 400;
  PosY = 300;
  BackSize = 1000;
  int writes = 0;
  desk().on_write = [&](const platform::ScreenRect&) {
    // Another program paints inside the box, away from the saucer, in the middle of the leg.
    if (++writes == 3)
      for (int y = 500; y < 520; ++y)
        for (int x = 700; x < 760; ++x) desk().Set(x, y, 0x123456);
  };
  form().MoveRight(frames(), PosX, PosY, 6, 0);
  EXPECT_EQ(Changed(), 0);
}

TEST_F(MoveRightTest, ALegStartsAtFrameZeroWhateverTheLastOneEndedOn) {
  PosX = 200;
  PosY = 200;
  BackSize = 1000;
  form().MoveRight(frames(), PosX, PosY, 3, 0);  // ends on frame 2
  KeepShots();
  form().MoveStop(frames(), PosX, PosY, 1, 0);
  ExpectCell(0, 0, 203, 200);
}

TEST_F(MoveRightTest, AHoverOfAHundredStepsShowsFramesZeroToFourTwentyTimes) {
  PosX = 50;
  PosY = 60;
  BackSize = 1000;
  KeepShots();
  form().MoveStop(frames(), PosX, PosY, 100, 2);
  ASSERT_EQ(shots_.size(), 101u);
  for (int s : {0, 4, 5, 58, 99}) ExpectCell(s, s % 5, 50, 60);
  EXPECT_EQ(desk().record().pauses.size(), 99u);
  EXPECT_EQ(PosX, 50);
  EXPECT_EQ(PosY, 60);
  EXPECT_EQ(Changed(), 0);
}

TEST_F(MoveRightTest, OnlyExactWhiteIsTransparent) {
  // One frame whose opaque pixels are all one bit off white, in each channel.
  TImageList list(nullptr);
  list.SetSize(kFrameWidth, kFrameHeight);
  std::vector<TColor> colour(kFrameWidth * kFrameHeight, clBlack);
  std::vector<bool> opaque(kFrameWidth * kFrameHeight, false);
  const TColor near[] = {0xFFFFFE, 0xFFFEFF, 0xFEFFFF, 0x7FFFFF};
  for (int i = 0; i < 4; ++i) {
    colour[std::size_t(20 * kFrameWidth + 10 + i)] = near[i];
    opaque[std::size_t(20 * kFrameWidth + 10 + i)] = true;
  }
  list.AddMasked(colour, opaque);
  PosX = 600;
  PosY = 400;
  BackSize = 1000;
  KeepShots();
  form().MoveStop(&list, PosX, PosY, 3, 0);
  for (int s = 0; s < 3; ++s) {  // a single-frame list shows that frame at every step
    const auto& cell = shots_[std::size_t(s)].pixels;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell[20 * kFrameWidth + 10 + i], near[i]);
    EXPECT_EQ(cell[21 * kFrameWidth + 10], SimDesktop::PatternAt(610, 421));
  }
  EXPECT_EQ(Changed(), 0);
}

// Legs that break the box's bounds: the box grows just as far as they need, so nothing of
// the saucer stays behind and no transparent pixel turns black.
TEST_F(MoveRightTest, LegsBeyondTheirBoxLeaveNoDebrisAndNoBlack) {
  const LegCase cases[] = {
      {"a long leg from a small box", true, 100, 500, 100, 700, 0},
      {"a hover in a box narrower than the saucer", false, 800, 300, 25, 8, 0},
      {"a leg with no box at all", true, 100, 100, 0, 30, 0},
      {"a leg far beyond the screen", true, 1800, 900, 40, 300, 0},
  };
  const PaceOff pace_off;
  for (const LegCase& c : cases) {
    SCOPED_TRACE(c.what);
    shots_.clear();
    KeepShots();
    PosX = c.pos_x;
    PosY = c.pos_y;
    BackSize = c.back_size;
    if (c.right)
      form().MoveRight(frames(), PosX, PosY, c.steps, 0);
    else
      form().MoveStop(frames(), PosX, PosY, c.steps, 0);
    for (int s : {0, c.steps / 2, c.steps - 1})
      ExpectCell(s, s % 5, c.pos_x + (c.right ? s : 0), c.pos_y);
    EXPECT_EQ(Changed(), 0);
  }
}

}  // namespace
