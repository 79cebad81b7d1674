// Wander mode: the start, the turn's draws, the edge rules, the choice table with its
// set-ups, and the two ways a turn ends the program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/design.h"
#include "sprite/frame_loop.h"
#include "tests/unit/flight_recorder.h"
#include "tests/unit/leg_fixture.h"
#include "tools/harness/sim_run.h"

namespace {

using platform::sim::SimDesktop;

// What one turn draws; -1 takes any value.
struct Draws {
  int choice = 0;
  int distance = -1;  // 50 .. 549
  int delay = -1;
  int a = -1, b = -1;  // the jitter, drawn only when the turn wraps
};

std::uint32_t SeedForTurn(const Draws& d, bool wraps) {
  const int distance = d.distance < 0 ? -1 : d.distance - 50;
  if (wraps)
    return SeedFor({{5, d.delay}, {100, d.a}, {100, d.b}, {500, distance}, {15, d.choice}});
  return SeedFor({{5, d.delay}, {500, distance}, {15, d.choice}});
}

struct Turn {
  Draws draws;
  std::function<void()> before = {};  // runs at the end of the turn before (places the saucer)
};

// Wander mode on a patterned screen, turn t drawing what turns[t] asks for. After the
// last of them the cursor leaves home, and the turn that sees it draws `exit_choice`.
class Flight {
 public:
  Flight() : run_(1920, 1080) {
    run_.desk().FillPattern();
    form_ = &run_.BuildForm();
  }

  // Returns the halt status, or -1 when BitBtn1Click returned.
  int Fly(const std::vector<Turn>& turns, int exit_choice = 0) {
    rec_.after = [&](int t) {
      if (t + 1 < int(turns.size())) {
        if (turns[std::size_t(t) + 1].before) turns[std::size_t(t) + 1].before();
        RandomSeed = SeedForTurn(turns[std::size_t(t) + 1].draws, PosX > design::kWrapRight);
      } else if (t + 1 == int(turns.size())) {
        run_.desk().SetCursor({1000, 1000});
        RandomSeed = SeedForTurn({exit_choice}, PosX > design::kWrapRight);
      }
    };
    RandomSeed = SeedForTurn(turns.at(0).draws, false);  // the start makes no draw
    return run_.Run([&] { form_->BitBtn1Click(form_->BitBtn1); });
  }

  harness::SimRun& run() { return run_; }
  SimDesktop& desk() { return run_.desk(); }
  TForm1& form() { return *form_; }
  FlightRecorder& rec() { return rec_; }

 private:
  PaceOff pace_off_;
  harness::SimRun run_;
  TForm1* form_ = nullptr;
  FlightRecorder rec_;
};

void ExpectCall(const modes::LegCall& c, const std::string& leg, std::int32_t X, std::int32_t Y,
                std::int32_t Steps, std::int32_t BackSize) {
  EXPECT_EQ(c.leg, leg);
  EXPECT_EQ(c.X, X);
  EXPECT_EQ(c.Y, Y);
  EXPECT_EQ(c.Steps, Steps);
  EXPECT_EQ(c.BackSize, BackSize);
}

// The banner's two lines at their place, in bold italic white 9-point Arial.
void ExpectBanner(const std::vector<platform::sim::TextDrawn>& texts) {
  ASSERT_EQ(texts.size(), 2u);  // once, however many turns follow
  EXPECT_EQ(texts[0].x, design::kBannerX);
  EXPECT_EQ(texts[0].y, design::kBannerY);
  EXPECT_EQ(texts[0].text, "Zimbrel by Tovrick");
  EXPECT_EQ(texts[1].x, design::kBannerX);
  EXPECT_EQ(texts[1].y, design::kBannerLineY);
  // Ten blanks, the address, one blank.
  const std::string& line = texts[1].text;
  ASSERT_GT(line.size(), 11u);
  EXPECT_EQ(line.substr(0, 10), std::string(10, ' '));
  EXPECT_NE(line[10], ' ');
  EXPECT_EQ(line.back(), ' ');
  EXPECT_NE(line[line.size() - 2], ' ');
  EXPECT_NE(line.find("@example.org "), std::string::npos);
  for (const auto& t : texts) {
    EXPECT_EQ(t.font.name, "Arial");
    EXPECT_EQ(t.font.points, 9);
    EXPECT_TRUE(t.font.bold);
    EXPECT_TRUE(t.font.italic);
    EXPECT_EQ(t.font.colour, 0xFFFFFFu);
  }
}

TEST(WanderTest, TheStartDrawsTheBannerHidesTheWindowPausesAndPlacesTheSaucer) {
  Flight f;
  // The extended style is replaced by the tool-window flag, not added to.
  const LONG first = SetWindowLongA(Application->Handle(), GWL_EXSTYLE, 0x40000);
  f.desk().record() = {};
  const std::int32_t init_x = PosX;
  bool paused = false;
  f.desk().on_pause = [&](std::uint32_t ms) {
    if (paused) return;
    paused = true;
    // The 200 ms pause comes after the banner, the style and BackSize, before the place.
    EXPECT_EQ(ms, 200u);
    EXPECT_EQ(f.desk().record().texts.size(), 2u);
    EXPECT_EQ(f.desk().record().tool_windows.size(), 1u);
    EXPECT_EQ(BackSize, design::kBackSize);
    EXPECT_EQ(PosX, init_x);
  };
  const std::int64_t start = f.desk().Elapsed();
  EXPECT_EQ(f.Fly({{{12, 200, 3}}, {{1, 50}}}), -1);

  ExpectBanner(f.desk().record().texts);
  ASSERT_EQ(f.desk().record().tool_windows.size(), 1u);
  EXPECT_EQ(f.desk().record().tool_windows[0].window, SimDesktop::kApplicationWindow);
  EXPECT_TRUE(f.desk().Windows().at(SimDesktop::kApplicationWindow).tool);
  // What the program set before is what the flag replaced.
  EXPECT_EQ(SetWindowLongA(Application->Handle(), GWL_EXSTYLE, first), WS_EX_TOOLWINDOW);
  ASSERT_FALSE(f.desk().record().pauses.empty());
  EXPECT_EQ(f.desk().record().pauses[0].at_micros, start);  // nothing before it takes time
  EXPECT_EQ(f.desk().record().pauses[0].ms, 200u);

  // The first turn flies from the starting place with the modes' box and crosses no edge.
  const auto& passes = f.rec().passes;
  ASSERT_EQ(passes.size(), 3u);
  ASSERT_EQ(passes[0].legs.size(), 1u);
  ExpectCall(passes[0].legs[0], "MoveRight", design::kStartX, design::kStartY, 200,
             design::kBackSize);
  EXPECT_EQ(passes[0].legs[0].Delay, 3);
  EXPECT_EQ(passes[0].Delay, 3);
  EXPECT_EQ(passes[0].PosX, design::kStartX + 200);
  EXPECT_EQ(passes[0].PosY, design::kStartY);
  EXPECT_EQ(vcl::OpenScreenDCs(), 0);
}

struct EdgeCase {
  const char* what;
  std::int32_t pos_x, pos_y;
  int a, b;
  std::int32_t x, y;  // where the turn's hover is flown
};

TEST(WanderTest, TheEdgeRulesWrapInTheirOrderWithTheJitterInTheSameTurn) {
  using design::kBottom, design::kTop, design::kWrapLeft, design::kWrapRight;
  const EdgeCase cases[] = {
      {"the right edge does not wrap", kWrapRight, 300, -1, -1, kWrapRight, 300},
      {"one past it wraps with its jitter", kWrapRight + 1, 300, 70, 20, kWrapLeft, 350},
      {"the jitter at its low end", kWrapRight + 1, 300, 0, 99, kWrapLeft, 201},
      {"the top stays", 100, kTop, -1, -1, 100, kTop},
      {"one above the top wraps to the bottom", 100, kTop - 1, -1, -1, 100, kBottom},
      {"the bottom stays", 100, kBottom, -1, -1, 100, kBottom},
      {"one below the bottom wraps to the top", 100, kBottom + 1, -1, -1, 100, kTop},
      {"a jitter past the bottom wraps at once", kWrapRight + 1, 680, 99, 0, kWrapLeft, kTop},
      {"a jitter past the top wraps at once", kWrapRight + 1, -60, 0, 30, kWrapLeft, kBottom},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Flight f;
    const bool wraps = c.pos_x > kWrapRight;
    const Draws hover{1, -1, -1, c.a, c.b};
    EXPECT_EQ(f.Fly({{{0}},
                     {hover,
                      [&] {
                        PosX = c.pos_x;
                        PosY = c.pos_y;
                      }}}),
              -1);
    const auto& passes = f.rec().passes;
    ASSERT_EQ(passes.size(), 3u);
    ASSERT_EQ(passes[1].legs.size(), 1u);
    const modes::LegCall& call = passes[1].legs[0];
    ExpectCall(call, "MoveStop", c.x, c.y, call.Steps, design::kBackSize);
    EXPECT_GE(call.Steps, 50);
    EXPECT_LE(call.Steps, 549);
    EXPECT_EQ(passes[1].PosX, c.x);
    EXPECT_EQ(passes[1].PosY, c.y);
    // Delay, then a and b only when it wraps, then Distance and Choice.
    EXPECT_EQ(DrawsBetween(SeedForTurn(hover, wraps), passes[1].seed), wraps ? 5 : 3);
  }
}

struct ChoiceCase {
  const char* what;
  int choice, distance;
  std::int32_t pos_x, pos_y;
  const char* leg;  // null: no leg
  std::int32_t X, Y, Steps, BackSize;
  std::int32_t end_x, end_y, end_back_size;
};

TEST(WanderTest, EachChoiceFliesItsLegWithItsSetUp) {
  // The leftward legs' threshold and row, the modes' box, and the climb's first row.
  constexpr std::int32_t kFrom = design::kLeftwardFrom, kRow = design::kLeftwardRow,
                         kBox = design::kBackSize, kBelow = 300 + design::kFrameHeight;
  const ChoiceCase cases[] = {
      {"0 flies nothing", 0, 120, 400, 300, nullptr, 0, 0, 0, 0, 400, 300, 777},
      {"1 hovers with the box it finds", 1, 120, 400, 300, "MoveStop", 400, 300, 120, 777, 400, 300,
       777},
      {"2 at the threshold flies nothing", 2, 120, kFrom, 300, nullptr, 0, 0, 0, 0, kFrom, 300,
       777},
      {"6 at the threshold flies nothing", 6, 120, kFrom, 300, nullptr, 0, 0, 0, 0, kFrom, 300,
       777},
      {"2 one past it flies left below the play area", 2, 120, kFrom + 1, 300, "MoveLeft",
       kFrom + 1, kRow, 295, kBox, kFrom + 1 - 295, kRow, kBox},
      {"6 at the right edge, the shortest leftward leg", 6, 50, design::kWrapRight, 300, "MoveLeft",
       design::kWrapRight, kRow, 225, kBox, design::kWrapRight - 225, kRow, kBox},
      {"7 climbs from the row below the saucer", 7, 120, 400, 300, "MoveUp", 400, kBelow, 120,
       kBelow + 35, 400, 245, kBelow + 35},
      {"9 with Distance 66 climbs one pixel", 9, 66, 400, 300, "MoveUp", 400, kBelow, 66,
       kBelow + 35, 400, 299, kBelow + 35},
      {"8 with Distance 549", 8, 549, 400, 600, "MoveUp", 400, 665, 549, 700, 400, 116, 700},
      {"10 flies right", 10, 120, 400, 300, "MoveRight", 400, 300, 120, kBox, 520, 300, kBox},
      {"14 flies right past the edge", 14, 549, 850, 300, "MoveRight", 850, 300, 549, kBox, 1399,
       300, kBox},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Flight f;
    EXPECT_EQ(f.Fly({{{0}},
                     {{c.choice, c.distance, 4},
                      [&] {
                        PosX = c.pos_x;
                        PosY = c.pos_y;
                        BackSize = 777;
                      }}}),
              -1);
    const auto& passes = f.rec().passes;
    ASSERT_EQ(passes.size(), 3u);
    const Pass& p = passes[1];
    if (c.leg) {
      ASSERT_EQ(p.legs.size(), 1u);
      ExpectCall(p.legs[0], c.leg, c.X, c.Y, c.Steps, c.BackSize);
      EXPECT_EQ(p.legs[0].Delay, 4);
    } else {
      EXPECT_TRUE(p.legs.empty());
    }
    EXPECT_EQ(p.PosX, c.end_x);
    EXPECT_EQ(p.PosY, c.end_y);
    EXPECT_EQ(p.BackSize, c.end_back_size);
    // A turn without a leg still makes its draws.
    EXPECT_EQ(DrawsBetween(SeedForTurn({c.choice, c.distance, 4}, false), p.seed), 3);
  }
}

// A leftward leg, a turn that moves the saucer to the top and climbs, then a turn that
// wraps it to the bottom and hovers: the hover keeps the climb's box, 25 pixels.
TEST(WanderTest, AHoverAfterAClimbKeepsTheClimbsBox) {
  Flight f;
  EXPECT_EQ(f.Fly({{{0}},
                   {{4, 100},
                    [] {
                      PosX = 850;
                      PosY = 300;
                    }},
                   {{7, 100}},
                   {{1, 60}}}),
            -1);
  const auto& passes = f.rec().passes;
  ASSERT_EQ(passes.size(), 5u);
  ASSERT_EQ(passes[1].legs.size(), 1u);
  ExpectCall(passes[1].legs[0], "MoveLeft", 850, 900, 275, 1000);
  ASSERT_EQ(passes[2].legs.size(), 1u);
  ExpectCall(passes[2].legs[0], "MoveUp", 575, -10, 100, 25);  // from -75
  EXPECT_EQ(passes[2].PosY, -110);
  ASSERT_EQ(passes[3].legs.size(), 1u);
  ExpectCall(passes[3].legs[0], "MoveStop", 575, 700, 60, 25);
}

TEST(WanderTest, AnExitInATurnWithALegEndsAtTheRoutinesEntryDrawingNothing) {
  for (int choice : {1, 2, 7, 10}) {
    SCOPED_TRACE(choice);
    Flight f;
    std::int64_t writes = -1, reads = -1;
    const int status = f.Fly({{{0}},
                              {{0},
                               [&] {
                                 PosX = 850;
                                 writes = f.desk().record().write_count;
                                 reads = f.desk().record().read_count;
                               }}},
                             choice);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ExitRequested);
    EXPECT_EQ(f.rec().passes.size(), 2u);  // the exit turn never ends
    ASSERT_EQ(f.rec().current.legs.size(), 1u);
    EXPECT_EQ(f.desk().record().write_count, writes);
    EXPECT_EQ(f.desk().record().read_count, reads);
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  }
}

// The whole program: a turn without a leg lets BitBtn1Click return, and the message loop
// ends the program without starting wander mode again.
TEST(WanderTest, AnExitInATurnWithoutALegEndsThroughTheMessageLoop) {
  // A start time whose first turn flies nothing: InitPos draws two, then the turn three.
  std::uint32_t ms = 0;
  for (;; ++ms) {
    RandomSeed = ms;
    RandomBelow(100), RandomBelow(800), RandomBelow(5), RandomBelow(500);
    if (RandomBelow(15) == 0) break;
  }
  harness::SimRun run(1920, 1080);
  run.desk().SetTimeOfDay({0, 0, int(ms / 1000), int(ms % 1000)});
  run.desk().ScriptCursor(0, {500, 400});
  FlightRecorder rec;
  rec.after = [&](int) {
    run.desk().SetCursor({500, 451});
    RandomSeed = SeedForTurn({0}, PosX > design::kWrapRight);
  };
  EXPECT_EQ(run.RunProgram(), 0);
  EXPECT_TRUE(ExitRequested);
  ASSERT_EQ(rec.passes.size(), 2u);
  EXPECT_TRUE(rec.passes[0].legs.empty());
  EXPECT_TRUE(rec.passes[1].legs.empty());
  EXPECT_FALSE(Form1->Timer2->Enabled());  // Timer2Timer finished after the mode returned
  EXPECT_EQ(run.desk().record().texts.size(), 2u);
  EXPECT_EQ(run.desk().record().tool_windows.size(), 1u);
  EXPECT_TRUE(run.desk().record().halted);
}

}  // namespace
