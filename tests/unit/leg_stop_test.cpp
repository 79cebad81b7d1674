// A leg told to stop while it flies (a signal): it draws no further frame, puts its box back
// and the program ends with status 0. Each kind of leg, stopped at its first, second and a
// later step, on a patterned screen; and each kind called once the end was asked for, or
// given no steps.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/leg_fixture.h"

namespace {

using platform::ScreenRect;

struct Leg {
  const char* name;
  std::int32_t pos_x, pos_y, back_size, steps, delay;
  void (TForm1::*move)(TImageList*, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
  // What the leg may leave changed: the leftward leg's starting cell.
  ScreenRect stays;
};

const Leg kLegs[] = {
    {"right", 500, 300, 400, 200, 2, &TForm1::MoveRight, {}},
    {"up", 500, 665, 700, 265, 3, &TForm1::MoveUp, {}},
    {"left", 850, 300, 1000, 300, 1, &TForm1::MoveLeft, {850, 300, 927, 365}},
    {"hover", 500, 300, 200, 100, 4, &TForm1::MoveStop, {}},
};

struct StopCase {
  Leg leg;
  int step;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.leg.name << " stopped at step " << c.step;
}

// The flight state a leg of the table starts from.
void SetUpLeg(const Leg& leg) {
  PosX = leg.pos_x;
  PosY = leg.pos_y;
  BackSize = leg.back_size;
}

class LegStopTest : public LegTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  // Pixels changed since the fixture painted the screen, outside `stays`.
  int ChangedOutside(const ScreenRect& stays) {
    int n = 0;
    const auto& now = desk().Pixels();
    for (int y = 0; y < desk().ScreenHeight(); ++y)
      for (int x = 0; x < desk().ScreenWidth(); ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(desk().ScreenWidth()) + std::size_t(x);
        const bool inside =
            x >= stays.left && x < stays.right && y >= stays.top && y < stays.bottom;
        n += !inside && now[i] != before_[i];
      }
    return n;
  }
};

TEST_P(LegStopTest, PutsTheBoxBackAndEndsWithStatusZero) {
  const Leg& leg = GetParam().leg;
  const int k = GetParam().step;
  SetUpLeg(leg);
  // Every step takes 10 ms and its pause; the stop comes halfway through step k.
  const std::int64_t step_ms = 10 + leg.delay;
  desk().ScriptInterrupt(desk().Elapsed() / 1000 + k * step_ms + step_ms / 2);
  const int status =
      run_.Run([&] { (form().*leg.move)(frames(), PosX, PosY, leg.steps, leg.delay); });
  EXPECT_EQ(status, 0);
  const auto& rec = desk().record();
  // Frames 0 .. k, then the box, exactly as it was read.
  ASSERT_EQ(rec.writes.size(), std::size_t(k) + 2);
  ASSERT_EQ(rec.reads.size(), 1u);
  EXPECT_EQ(RectText(rec.writes.back().rect), RectText(rec.reads[0].rect));
  EXPECT_EQ(ChangedOutside(leg.stays), 0);
  EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  EXPECT_EQ(form().ScreenCanvas->Handle(), nullptr);
}

std::vector<StopCase> StopCases() {
  std::vector<StopCase> cases;
  for (const Leg& leg : kLegs)
    for (int k : {0, 1, 37}) cases.push_back({leg, k});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Legs, LegStopTest, ::testing::ValuesIn(StopCases()), [](const auto& test) {
  return std::string(test.param.leg.name) + "_at_step_" + std::to_string(test.param.step);
});

void PrintTo(const Leg& leg, std::ostream* os) { *os << leg.name; }

class LegEntryTest : public LegTest, public ::testing::WithParamInterface<Leg> {
 protected:
  // Nothing read, written or paused since the fixture was built, and the screen given back.
  void ExpectUntouched() {
    const auto& rec = desk().record();
    EXPECT_EQ(rec.read_count, 0);
    EXPECT_EQ(rec.write_count, 0);
    EXPECT_EQ(rec.pause_count, 0);
    EXPECT_TRUE(rec.reads.empty());
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_TRUE(rec.pauses.empty());
    EXPECT_EQ(Changed(), 0);
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
  }
};

TEST_P(LegEntryTest, ExitRequestedEndsTheProgramBeforeAnythingIsReadOrDrawn) {
  const Leg& leg = GetParam();
  ExitRequested = true;
  SetUpLeg(leg);
  EXPECT_EQ(run_.Run([&] { (form().*leg.move)(frames(), PosX, PosY, leg.steps, leg.delay); }), 0);
  ExpectUntouched();
  EXPECT_EQ(PosX, leg.pos_x);
  EXPECT_EQ(PosY, leg.pos_y);
}

TEST_P(LegEntryTest, NoStepsDrawNothingAndReadNothing) {
  const Leg& leg = GetParam();
  for (std::int32_t steps : {0, -5}) {
    SetUpLeg(leg);
    (form().*leg.move)(frames(), PosX, PosY, steps, leg.delay);
  }
  ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Legs, LegEntryTest, ::testing::ValuesIn(kLegs),
                         [](const auto& test) { return std::string(test.param.name); });

class LegEndTest : public LegTest {};

TEST_F(LegEndTest, ALegThatRunsToItsEndLeavesTheCanvasUnbound) {
  for (const Leg& leg : kLegs) {
    SCOPED_TRACE(leg.name);
    SetUpLeg(leg);
    (form().*leg.move)(frames(), PosX, PosY, leg.steps, 0);
    // The device context went back at the end of the leg: nothing may draw through it.
    EXPECT_EQ(vcl::OpenScreenDCs(), 0);
    EXPECT_EQ(form().ScreenCanvas->Handle(), nullptr);
  }
}

}  // namespace
