// The shell: the random source, the start-up, the exit watch and the ways the program ends.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tools/harness/sim_run.h"

namespace {

using platform::CursorPoint;
using platform::UtcTime;
using platform::sim::SimDesktop;

TEST(RandomBelowTest, AdvancesTheStateOneStepPerDrawWhateverN) {
  ResetFlightState();
  EXPECT_EQ(RandomBelow(1), 0);
  EXPECT_EQ(RandomSeed, 1u);
  EXPECT_EQ(RandomBelow(INT32_MAX), 67'387'906);  // floor(134775814 * n / 2^32)
  EXPECT_EQ(RandomSeed, 134'775'814u);
  // The product is taken in 64 bits: a large state times a large n does not wrap.
  RandomSeed = 0xFFFFFFFEu;
  EXPECT_EQ(RandomBelow(1000), 937);  // the state 4025415671, times 1000, over 2^32
  EXPECT_EQ(RandomSeed, 4'025'415'671u);
}

struct StartCase {
  UtcTime time;
  std::uint32_t seed;
  std::int32_t pos_x, pos_y;
};

TEST(InitPosTest, SeedAndPlaceComeFromTheTimeOfDay) {
  const StartCase cases[] = {
      {{0, 0, 0, 0}, 0, -50, 25},
      {{12, 0, 0, 0}, 43'200'000, -13, 342},
  };
  for (const StartCase& c : cases) {
    harness::SimRun run(1920, 1080);
    run.desk().SetTimeOfDay(c.time);
    SeedRandom();
    EXPECT_EQ(RandomSeed, c.seed);
    run.BuildForm();  // FormCreate seeds again and places the saucer
    EXPECT_EQ(PosX, c.pos_x) << c.time.hour;
    EXPECT_EQ(PosY, c.pos_y) << c.time.hour;
  }
  harness::SimRun run(1920, 1080);
  run.desk().SetTimeOfDay({23, 59, 59, 999});
  SeedRandom();
  EXPECT_EQ(RandomSeed, 86'399'999u);
}

struct PlaceCase {
  std::uint32_t seed;
  std::int32_t pos_x, pos_y;
};

TEST(InitPosTest, PlacesTheSaucerFromTwoDrawsReachingEachEndOfItsRanges) {
  // Seeds whose draws land on the ends: x from -50 to 49, y from 0 to 799.
  const PlaceCase cases[] = {
      {0, -50, 25},
      {1, -47, 688},
      {12'345, -12, 231},
      {649'090'867, -50, 0},
      {1'298'181'734, 49, 774},
      {3'607'686'881u, -20, 799},
      {86'399'999, 22, 796},
  };
  harness::SimRun run(1920, 1080);
  TForm1& form = run.BuildForm();
  for (const PlaceCase& c : cases) {
    RandomSeed = c.seed;
    form.InitPos();
    EXPECT_EQ(PosX, c.pos_x) << c.seed;
    EXPECT_EQ(PosY, c.pos_y) << c.seed;
  }
  // Two draws and no more: the state after the last case's.
  EXPECT_EQ(RandomSeed, 4'274'149'357u);
}

TEST(FormCreateTest, CollapsesTheWindowAndRemembersWhereTheCursorRests) {
  harness::SimRun run(1920, 1080);
  run.desk().ScriptCursor(0, {640, 480});
  TForm1& form = run.BuildForm();
  EXPECT_EQ(CursorHome.X, 640);
  EXPECT_EQ(CursorHome.Y, 480);
  const SimDesktop::Window& w = run.desk().Windows().at(form.Handle());
  EXPECT_EQ(w.left, -10);
  EXPECT_EQ(w.top, -10);
  EXPECT_EQ(w.width, 0);
  EXPECT_EQ(w.height, 0);
  EXPECT_NE(form.ScreenCanvas, nullptr);
  EXPECT_EQ(form.ScreenCanvas->Handle(), nullptr);
  EXPECT_EQ(form.Caption, "Zimbrel by Tovrick");
  EXPECT_EQ(form.BitBtn1->Caption, "Zaz screen saver");
  EXPECT_EQ(form.Button3->Caption, "Zaz free");
  EXPECT_EQ(form.Timer2->Interval(), 100u);
  EXPECT_EQ(form.Timer3->Interval(), 1u);
  EXPECT_EQ(form.PrismRight->Count(), 5);
}

struct HomeCase {
  TPoint home, cursor;
  bool ends;
};

TEST(CheckExitTest, TheHomeBoxIsASquareWithItsBoundsIncluded) {
  const HomeCase cases[] = {
      {{500, 400}, {550, 450}, false},  // a corner: about 71 pixels away, still home
      {{500, 400}, {450, 350}, false},
      {{500, 400}, {551, 400}, true},
      {{500, 400}, {449, 400}, true},
      {{500, 400}, {500, 451}, true},
      {{500, 400}, {500, 349}, true},
      // Far values compare without overflow.
      {{INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX}, false},
      {{INT32_MAX - 10, 0}, {INT32_MIN, 0}, true},
      {{INT32_MIN, INT32_MIN}, {INT32_MIN + 50, INT32_MIN + 50}, false},
      {{INT32_MIN + 5, 0}, {INT32_MAX, 0}, true},
  };
  for (const HomeCase& c : cases) {
    harness::SimRun run(1920, 1080);
    run.desk().ScriptCursor(0, {c.home.X, c.home.Y});
    TForm1& form = run.BuildForm();
    run.desk().SetCursor({c.cursor.X, c.cursor.Y});
    form.CheckExit();
    EXPECT_EQ(ExitRequested, c.ends) << c.cursor.X << "," << c.cursor.Y;
    EXPECT_EQ(CursorSample.X, c.cursor.X);
    EXPECT_EQ(Application->Terminated(), c.ends);
    // Ending closes the window, which frees the screen canvas.
    EXPECT_EQ(form.ScreenCanvas == nullptr, c.ends);
  }
}

// Whole runs that end before wander mode starts at 100 ms.
struct EarlyEndCase {
  const char* what;
  std::vector<std::pair<std::int64_t, CursorPoint>> cursor;  // microseconds, position
  std::int64_t close_ms;                                     // 0: none
  bool exit_requested;
  std::int64_t ends_by_micros;
};

TEST(EndingTest, EarlyEndsGiveStatusZeroAndDrawNothing) {
  const EarlyEndCase cases[] = {
      {"the mouse moves away at 30 ms", {{0, {500, 400}}, {30'000, {600, 400}}}, 0, true, 31'000},
      {"away and back between two samples, then the close command",
       {{0, {500, 400}}, {50'200, {900, 900}}, {50'700, {500, 400}}},
       90,
       false,
       90'000},
      {"the close command from the system", {{0, {500, 400}}}, 60, false, 60'000},
  };
  for (const EarlyEndCase& c : cases) {
    harness::SimRun run(1920, 1080);
    for (const auto& [at, p] : c.cursor) run.desk().ScriptCursorMicros(at, p);
    if (c.close_ms) run.desk().ScriptClose(c.close_ms);
    EXPECT_EQ(run.RunProgram(), 0) << c.what;
    EXPECT_EQ(ExitRequested, c.exit_requested) << c.what;
    EXPECT_LE(run.desk().Elapsed(), c.ends_by_micros) << c.what;
    EXPECT_TRUE(run.desk().record().halted);
    EXPECT_TRUE(run.desk().record().writes.empty()) << c.what;
    EXPECT_TRUE(run.desk().record().reads.empty()) << c.what;
    EXPECT_TRUE(run.desk().record().texts.empty()) << c.what;
    EXPECT_EQ(Form1->ScreenCanvas, nullptr) << c.what;  // FormClose ran
  }
}

// The message loop on its own: ticks that fall due while a handler is busy are not
// queued up, and a quit request is taken before any further tick.
TEST(MessageLoopTest, LateTicksAreNotQueuedAndQuitComesFirst) {
  harness::SimRun run(100, 100);
  auto* form = new TForm(Application);
  Application->MainForm = form;
  auto* busy = new TTimer(form);
  busy->SetInterval(1);
  std::vector<std::int64_t> ticks;
  busy->OnTimer = [&](TObject*) {
    ticks.push_back(run.desk().Elapsed());
    Sleep(10);  // busy for ten intervals
    if (ticks.size() == 5) {
      Application->Terminate();
      Application->Terminate();  // two requests are one
    }
  };
  Application->Run();
  ASSERT_EQ(ticks.size(), 5u);
  // The one pending tick comes as soon as the handler returns; the nine others are dropped.
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 10'000);
}

}  // namespace
