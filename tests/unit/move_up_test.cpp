// The upward leg on a patterned 1920 x 1080 screen, checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/design.h"
#include "tests/unit/leg_fixture.h"

namespace {

using design::kFrameHeight;
using design::kFrameWidth;
using platform::ScreenRect;

struct UpCase {
  const char* name;
  std::int32_t pos_x;
  std::int32_t top;  // the saucer's top edge before the callers' set-up
  std::int32_t steps;
  std::int32_t back_size;  // 0: the callers' PosY + 35
  std::int32_t frames;     // frames the leg must draw
  std::int32_t end_y;      // PosY after the leg
  ScreenRect saved;        // the screen area read at the first step and written at the end
};

class MoveUpTest : public LegTest {
 protected:
  // Flies the leg as the callers set it up, then checks every frame pixel, the pauses,
  // the box and the screen after it. A white frame pixel shows the screen as it was
  // `sample_dy` rows below it: 0, right behind it, with the callers' BackSize of PosY + 35.
  void Fly(const UpCase& c, int sample_dy = 0) {
    SCOPED_TRACE(c.name);
    PosX = c.pos_x;
    PosY = c.top;
    PosY = PosY + kFrameHeight;
    BackSize = c.back_size ? c.back_size : PosY + 35;
    const std::int64_t x0 = PosX, y0 = PosY;
    KeepShots();
    form().MoveUp(frames(), PosX, PosY, c.steps, 2);

    ASSERT_EQ(shots_.size(), std::size_t(c.frames) + 1);  // the cells, then the box
    for (int s = 0; s < c.frames; ++s) {
      const Shot& shot = shots_[std::size_t(s)];
      ASSERT_EQ(shot.rect.left, x0) << "step " << s;
      ASSERT_EQ(shot.rect.top, y0 - s - kFrameHeight) << "step " << s;
      ASSERT_EQ(shot.rect.Width(), kFrameWidth);
      ASSERT_EQ(shot.rect.Height(), kFrameHeight);
      for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
          const std::int64_t sx = x0 + x, sy = y0 - s - kFrameHeight + y;
          if (shot.At(sx, sy) == kOffScreen) continue;
          ASSERT_EQ(shot.At(sx, sy), Expected(s % 5, x, y, Before(sx, sy + sample_dy)))
              << "step " << s << " pixel " << x << "," << y;
        }
    }
    const auto& rec = desk().record();
    ASSERT_EQ(rec.reads.size(), 1u);
    EXPECT_EQ(RectText(rec.reads[0].rect), RectText(c.saved));
    EXPECT_EQ(RectText(rec.writes.back().rect), RectText(c.saved));
    EXPECT_EQ(rec.pauses.size(), std::size_t(c.frames));  // the last frame's too
    for (const auto& p : rec.pauses) EXPECT_EQ(p.ms, 2u);
    EXPECT_EQ(PosY, c.end_y);
    EXPECT_EQ(PosX, c.pos_x);
    EXPECT_EQ(Changed(), 0);
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  }
};

TEST_F(MoveUpTest, ClimbsOneRowPerFrameOverTheSavedStripAndPutsItBack) {
  // The strip is 77 columns wide and runs from row PosY - BackSize (35 rows above the
  // screen) to the row above PosY; only its on-screen part is read and written.
  const UpCase cases[] = {
      {"one frame", 500, 300, 66, 0, 1, 299, {500, 0, 577, 365}},
      {"five frames", 500, 300, 70, 0, 5, 295, {500, 0, 577, 365}},
      {"chase climb 400 to 300", 900, 400, 165, 0, 100, 300, {900, 0, 977, 465}},
      {"out over the top from row 100", 700, 100, 549, 0, 484, -384, {700, 0, 777, 165}},
      {"left of the screen", -50, 600, 200, 0, 135, 465, {0, 0, 27, 665}},
      {"end of the screen", 1880, 900, 120, 0, 55, 845, {1880, 0, 1920, 965}},
  };
  for (const UpCase& c : cases) {
    desk().Pixels() = before_;
    desk().record() = platform::sim::Record{};
    shots_.clear();
    Fly(c);
  }
}

TEST_F(MoveUpTest, NeverTouchesTheRowsBelowTheStartingCell) {
  PosX = 400;
  PosY = 500 + 65;
  BackSize = PosY + 35;
  form().MoveUp(frames(), PosX, PosY, 300, 0);
  for (const auto& w : desk().record().writes) EXPECT_LE(w.rect.bottom, 565);
  for (int y = 565; y < 630; ++y)
    for (int x = 400; x < 477; ++x) ASSERT_EQ(desk().At(x, y), before_[y * 1920 + x]);
}

TEST_F(MoveUpTest, BoxNarrowerThanTheSaucerGrowsToItsWidthLeavingNoDebris) {
  // Top edge -50: BackSize 50 holds only 50 of the saucer's 77 columns.
  Fly({"narrow box", 300, -50, 100, 0, 35, -85, {300, 0, 377, 15}});
}

TEST_F(MoveUpTest, KeySampleFollowsTheFixedOffsetForAnyBackSize) {
  // Five rows short of PosY + 35: every white pixel takes the saved pixel five rows below
  // it, the lowest ones from the rows under the starting cell, which the box then holds.
  Fly({"box 5 rows short", 600, 435, 80, 530, 15, 435 - 15, {600, 0, 677, 505}}, 5);
  // 200 rows taller than PosY + 35: the samples come from 200 rows above the pixels.
  desk().Pixels() = before_;
  desk().record() = platform::sim::Record{};
  shots_.clear();
  Fly({"box 200 rows taller", 600, 700, 80, 1000, 15, 685, {600, 0, 677, 765}}, -200);
}

TEST_F(MoveUpTest, SixtyFiveStepsOrFewerDrawNothingAndEndAtTheOldTopEdge) {
  for (std::int32_t steps : {65, 50, 1, 0, -7}) {
    desk().record() = platform::sim::Record{};
    PosX = 500;
    PosY = 300 + 65;
    BackSize = PosY + 35;
    form().MoveUp(frames(), PosX, PosY, steps, 4);
    EXPECT_EQ(PosY, 300) << steps;
    EXPECT_EQ(desk().record().read_count, 0) << steps;
    EXPECT_EQ(desk().record().write_count, 0) << steps;
    EXPECT_EQ(desk().record().pause_count, 0) << steps;
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  }
  EXPECT_EQ(Changed(), 0);
}

}  // namespace
