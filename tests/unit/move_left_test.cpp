// The leftward leg on a patterned screen, checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/design.h"
#include "tests/unit/leg_fixture.h"

namespace {

using design::kFrameHeight;
using design::kFrameWidth;
using platform::ScreenRect;

struct LeftCase {
  const char* name;
  std::int32_t pos_x, pos_y, back_size, steps;
  ScreenRect saved;  // the screen area read at the first step and written at the end
};

class MoveLeftTest : public LegTest {
 protected:
  using LegTest::LegTest;

  // The background of the white frame pixel (x, y) at step s: the mirrored box's column s - x
  // once s is past the frame width, column x before that; column j holds the screen
  // column j pixels left of the starting edge, and column 0 is black.
  platform::Pixel Background(std::int64_t x0, std::int64_t y0, int s, int x, int y) {
    const std::int64_t c = s > kFrameWidth ? s - x : x;
    return c == 0 ? 0 : Before(x0 - c, y0 + y);
  }

  // Flies the leg, then checks every frame pixel, the pauses, the box, and the screen
  // after it: as it was, but for the starting cell, which keeps what the last frames over
  // it left there.
  void Fly(const LeftCase& c) {
    SCOPED_TRACE(c.name);
    desk().Pixels() = before_;
    desk().record() = platform::sim::Record{};
    shots_.clear();
    PosX = c.pos_x;
    PosY = c.pos_y;
    BackSize = c.back_size;
    const std::int64_t x0 = PosX, y0 = PosY;
    KeepShots();
    form().MoveLeft(frames(), PosX, PosY, c.steps, 3);

    ASSERT_EQ(shots_.size(), std::size_t(c.steps) + 1);  // the cells, then the box
    for (int s = 0; s < c.steps; ++s) {
      const Shot& shot = shots_[std::size_t(s)];
      ASSERT_EQ(shot.rect.left, x0 - s) << "step " << s;
      ASSERT_EQ(shot.rect.top, y0);
      ASSERT_EQ(shot.rect.Width(), kFrameWidth);
      ASSERT_EQ(shot.rect.Height(), kFrameHeight);
      for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
          const std::int64_t sx = x0 - s + x, sy = y0 + y;
          if (shot.At(sx, sy) == kOffScreen) continue;
          ASSERT_EQ(shot.At(sx, sy), Expected(s % 5, x, y, Background(x0, y0, s, x, y)))
              << "step " << s << " pixel " << x << "," << y;
        }
    }
    const auto& rec = desk().record();
    ASSERT_EQ(rec.reads.size(), 1u);
    EXPECT_EQ(RectText(rec.reads[0].rect), RectText(c.saved));
    EXPECT_EQ(RectText(rec.writes.back().rect), RectText(c.saved));
    EXPECT_EQ(rec.pauses.size(), std::size_t(c.steps) - 1);
    for (const auto& p : rec.pauses) EXPECT_EQ(p.ms, 3u);
    EXPECT_EQ(PosX, c.pos_x - c.steps);
    EXPECT_EQ(PosY, c.pos_y);
    EXPECT_EQ(BackSize, c.back_size);

    const int W = desk().ScreenWidth(), H = desk().ScreenHeight();
    for (int sy = 0; sy < H; ++sy)
      for (int sx = 0; sx < W; ++sx) {
        platform::Pixel want = before_[std::size_t(sy) * W + sx];
        const std::int64_t i = sx - x0, y = sy - y0;
        if (i >= 0 && i < kFrameWidth && y >= 0 && y < kFrameHeight) {
          // The last frame over starting-cell column i is step min(steps - 1, 76 - i).
          const int s = int(std::min<std::int64_t>(c.steps - 1, 76 - i)), x = int(i + s);
          want = Expected(s % 5, x, int(y), Background(x0, y0, s, x, int(y)));
        }
        ASSERT_EQ(desk().At(sx, sy), want) << "after the leg, pixel " << sx << "," << sy;
      }
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  }
};

TEST_F(MoveLeftTest, FliesLeftOverTheMirroredBoxAndPutsBackAllButTheStartingCell) {
  // The box is the BackSize columns left of the starting cell and BackSize rows down,
  // as far as the screen holds it.
  const LeftCase cases[] = {
      {"one step", 500, 300, 1000, 1, {0, 300, 500, 1080}},
      {"wander leg", 850, 900, 1000, 300, {0, 900, 850, 1080}},
      {"a thousand steps", 1500, 100, 1000, 1000, {500, 100, 1500, 1080}},
      {"one step beyond the box", 1500, 100, 1000, 1001, {500, 100, 1500, 1080}},
      {"box smaller than the saucer", 1000, 200, 40, 300, {701, 200, 1000, 265}},
      {"box shorter than the steps", 1700, 500, 200, 450, {1251, 500, 1700, 700}},
      {"near the left edge", 30, 400, 1000, 60, {0, 400, 30, 1080}},
      {"past the right edge", 1950, 600, 100, 90, {1850, 600, 1920, 700}},
  };
  for (const LeftCase& c : cases) Fly(c);
}

TEST_F(MoveLeftTest, OneStepLeavesItsFrameWithABlackLeftColumnOnTheStartingCell) {
  Fly({"one step", 500, 300, 1000, 1, {0, 300, 500, 1080}});
  for (int y = 0; y < 65; ++y) {
    ASSERT_EQ(desk().At(500, 300 + y), 0u) << y;
    // Frame column 76 is transparent and shows the saved column 76 pixels to the left.
    ASSERT_EQ(desk().At(576, 300 + y), before_[std::size_t(300 + y) * 1920 + 424]) << y;
  }
}

TEST_F(MoveLeftTest, AWanderLegLeavesColumn774RepeatedAcrossTheStartingCell) {
  Fly({"wander leg", 850, 900, 1000, 300, {0, 900, 850, 1080}});
  for (int y = 900; y < 965; ++y)
    for (int x = 850; x < 927; ++x)
      ASSERT_EQ(desk().At(x, y), before_[std::size_t(y) * 1920 + 774]) << x << "," << y;
  // The first 78 frames show a black line along their left edge; the 79th does not.
  for (int s : {0, 40, 77}) EXPECT_EQ(shots_[std::size_t(s)].At(850 - s, 930), 0u) << s;
  EXPECT_EQ(shots_[78].At(850 - 78, 930), before_[930 * 1920 + 850 - 78]);
}

// The leftward leg moves the saucer by the frames it drew: a leg of no steps leaves it.
// (That it reads and draws nothing is the leg table's, in leg_stop_test.cpp.)
TEST_F(MoveLeftTest, NoStepsLeavePosXWhereItWas) {
  for (std::int32_t steps : {0, -5}) {
    PosX = 850;
    PosY = 300;
    BackSize = 1000;
    form().MoveLeft(frames(), PosX, PosY, steps, 1);
    EXPECT_EQ(PosX, 850) << steps;
  }
}

class ShortScreenTest : public MoveLeftTest {
 protected:
  ShortScreenTest() : MoveLeftTest(1920, 900) {}
};

TEST_F(ShortScreenTest, AWanderLegBelowA900RowScreenReadsAndWritesNoScreenPixel) {
  PosX = 850;
  PosY = 900;
  BackSize = 1000;
  form().MoveLeft(frames(), PosX, PosY, 300, 0);
  EXPECT_EQ(PosX, 550);
  const auto& rec = desk().record();
  for (const auto& r : rec.reads) EXPECT_TRUE(r.rect.Empty() || r.rect.top >= 900);
  for (const auto& w : rec.writes) EXPECT_GE(w.rect.top, 900);
  EXPECT_EQ(rec.pauses.size(), 299u);
  EXPECT_EQ(Changed(), 0);
}

}  // namespace
