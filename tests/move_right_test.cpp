/*
 * Flies one MoveRight leg of seven steps from (300, 200) with 3 ms pauses on the patterned
 * simulated screen, taking a copy of the whole screen at each write. Each of the first seven
 * copies must show frame order[s] one pixel further right over the pattern. The eighth write puts
 * the box back, after which the screen, position, pauses and open screen DCs must all be as
 * expected.
 */
#include <gtest/gtest.h>

#include "tests/leg_fixture.h"

namespace {

using MoveRightTest = LegTest;

TEST_F(MoveRightTest, SevenStepsDrawFramesInTurnOnePixelApartAndPutTheBoxBack) {
  PosX = 300;
  PosY = 200;
  BackSize = 1000;
  std::vector<std::vector<platform::Pixel>> shots;
  desk().on_write = [&](const platform::ScreenRect&) { shots.push_back(desk().Pixels()); };
  form().MoveRight(frames(), PosX, PosY, 7, 3);

  ASSERT_EQ(shots.size(), 8u);  // seven cells, then the box
  const int order[] = {0, 1, 2, 3, 4, 0, 1};
  for (int s = 0; s < 7; ++s)
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 77; ++x) {
        const int sx = 300 + s + x, sy = 200 + y;
        ASSERT_EQ(shots[s][std::size_t(sy) * 1920 + sx],
                  Expected(order[s], x, y, platform::sim::SimDesktop::PatternAt(sx, sy)))
            << "step " << s << " pixel " << x << "," << y;
      }
  EXPECT_EQ(PosX, 307);
  EXPECT_EQ(PosY, 200);
  EXPECT_EQ(desk().record().pauses.size(), 6u);
  for (const auto& p : desk().record().pauses) EXPECT_EQ(p.ms, 3u);
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(vcl::OpenScreenDCs(), 0);
}

}  // namespace
