// Chase mode: the reach, the climb, the one horizontal leg or hover per cycle, the 25
// samples and draws, and the box size carried from the latest climb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design.h"
#include "sprite/frame_loop.h"
#include "tests/unit/flight_recorder.h"
#include "tests/unit/leg_fixture.h"
#include "tools/harness/sim_run.h"

namespace {

using platform::CursorPoint;

// Chase mode on a patterned screen, the saucer at (x, y), the cursor resting at `home`
// when the window is built and standing at cursors[c] for cycle c (the last one after).
class Chase {
 public:
  Chase(std::int32_t x, std::int32_t y, const std::vector<CursorPoint>& cursors,
        CursorPoint home = {100, 100})
      : run_(1920, 1080), cursors_(cursors) {
    run_.desk().FillPattern();
    run_.desk().ScriptCursor(0, home);
    form_ = &run_.BuildForm();
    PosX = x;
    PosY = y;
    BackSize = 0;
    run_.desk().SetCursor(cursors_.at(0));
    rec_.after = [this](int c) {
      if (std::size_t(c) + 1 < cursors_.size()) run_.desk().SetCursor(cursors_[std::size_t(c) + 1]);
    };
    queries_ = run_.desk().record().cursor_queries;
    seed_ = RandomSeed;
    status_ = run_.Run([this] { form_->Button3->Click(); });
  }
  PaceOff pace_off_;
  harness::SimRun run_;
  std::vector<CursorPoint> cursors_;
  TForm1* form_ = nullptr;
  FlightRecorder rec_;
  int queries_ = 0;
  std::uint32_t seed_ = 0;
  int status_ = 0;
};

struct Call {
  const char* leg;
  std::int32_t X, Y, Steps, BackSize;
};

void ExpectLegs(const Pass& p, const std::vector<Call>& want) {
  ASSERT_EQ(p.legs.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.legs[i].leg, std::string(want[i].leg));
    EXPECT_EQ(p.legs[i].X, want[i].X);
    EXPECT_EQ(p.legs[i].Y, want[i].Y);
    EXPECT_EQ(p.legs[i].Steps, want[i].Steps);
    EXPECT_EQ(p.legs[i].BackSize, want[i].BackSize);
    EXPECT_EQ(p.legs[i].Delay, p.Delay);  // one Delay for the whole cycle
  }
}

struct CycleCase {
  const char* what;
  CursorPoint cursor;
  std::vector<Call> legs;
  std::int32_t end_x, end_y;
};

TEST(ChaseTest, TheFirstCycleClimbsToTheCursorThenFliesWithinReachOrHovers) {
  // The saucer at (500, 400): its reach is 500 .. 500 + kReach.
  constexpr std::int32_t kReachEnd = 500 + design::kReach, kBox = design::kBackSize;
  const CycleCase cases[] = {
      {"at the reach's right end", {kReachEnd, 400}, {{"MoveStop", 500, 400, 100, kBox}}, 500, 400},
      {"one past it", {kReachEnd + 1, 400}, {{"MoveRight", 500, 400, 1, kBox}}, 501, 400},
      {"at the left edge", {500, 400}, {{"MoveStop", 500, 400, 100, kBox}}, 500, 400},
      {"one left of it", {499, 400}, {{"MoveLeft", 500, 400, 1, kBox}}, 499, 400},
      {"one row above",
       {530, 399},
       {{"MoveUp", 500, 465, 66, 500}, {"MoveStop", 500, 399, 100, 500}},
       500,
       399},
      {"level with the top edge", {530, 400}, {{"MoveStop", 500, 400, 100, kBox}}, 500, 400},
      {"below it", {530, 700}, {{"MoveStop", 500, 400, 100, kBox}}, 500, 400},
      {"above and to the right",
       {700, 300},
       {{"MoveUp", 500, 465, 165, 500}, {"MoveRight", 500, 300, 125, 500}},
       625,
       300},
      {"above and to the left",
       {200, 100},
       {{"MoveUp", 500, 465, 365, 500}, {"MoveLeft", 500, 100, 300, 500}},
       200,
       100},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Chase chase(500, 400, {c.cursor});
    ASSERT_EQ(chase.rec_.passes.size(), 25u);
    const Pass& first = chase.rec_.passes[0];
    ExpectLegs(first, c.legs);
    EXPECT_EQ(first.PosX, c.end_x);
    EXPECT_EQ(first.PosY, c.end_y);
    // A cursor that has not moved since is within reach: the other cycles hover.
    for (std::size_t i = 1; i < 25; ++i)
      ExpectLegs(chase.rec_.passes[i], {{"MoveStop", c.end_x, c.end_y, 100, first.BackSize}});
  }
}

TEST(ChaseTest, RunsExactly25CyclesOfOneSampleAndOneDrawWhereverTheMouseGoes) {
  // Far from home all along: nothing in the mode watches for the exit.
  Chase chase(500, 400, {{530, 450}, {900, 450}, {5, 460}, {1500, 700}}, {100, 100});
  EXPECT_EQ(chase.status_, -1);  // returned, not halted
  EXPECT_FALSE(ExitRequested);
  EXPECT_EQ(chase.rec_.passes.size(), 25u);
  EXPECT_EQ(chase.run_.desk().record().cursor_queries - chase.queries_, 25);
  EXPECT_EQ(DrawsBetween(chase.seed_, RandomSeed, 100), 25);
  EXPECT_EQ(chase.form_->WindowState(), wsMinimized);
  EXPECT_EQ(CursorSample.X, 1500);
  EXPECT_EQ(chase.rec_.passes[3].PosX, 1425);  // the reach ends at the cursor
  EXPECT_EQ(vcl::OpenScreenDCs(), 0);
}

TEST(ChaseTest, EveryLegKeepsTheBoxOfTheLatestClimb) {
  Chase chase(500, 400, {{530, 300}, {800, 350}, {200, 350}, {200, 250}, {230, 260}});
  const auto& p = chase.rec_.passes;
  ASSERT_EQ(p.size(), 25u);
  ExpectLegs(p[0], {{"MoveUp", 500, 465, 165, 500}, {"MoveStop", 500, 300, 100, 500}});
  ExpectLegs(p[1], {{"MoveRight", 500, 300, 225, 500}});
  ExpectLegs(p[2], {{"MoveLeft", 725, 300, 525, 500}});
  ExpectLegs(p[3], {{"MoveUp", 200, 365, 115, 400}, {"MoveStop", 200, 250, 100, 400}});
  ExpectLegs(p[4], {{"MoveStop", 200, 250, 100, 400}});  // below the top edge: no climb
  EXPECT_EQ(p[24].BackSize, 400);
}

}  // namespace
