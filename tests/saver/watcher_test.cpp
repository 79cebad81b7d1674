// The watcher's loop against a scripted idle source and scripted flights: what it does
// with each way a wait and a flight can end.
#include "saver/watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "saver/idle_sources.h"

namespace {

using platform::IdleEvent;
using saver::FlightEnd;

// Any number would do: the fakes only compare it, which checks that the watcher passes its wake fd
// unchanged to both waits and flights.
constexpr int kWakeFd = 42;  // passed through, never read by the fakes

// Hands out its events in order, then kWoken for each wait past the end, recording a test failure
// each time.
class ScriptedSource : public platform::IdleSource {
 public:
  explicit ScriptedSource(std::deque<IdleEvent> events) : events_(std::move(events)) {}
  IdleEvent WaitIdle(int wake_fd) override {
    EXPECT_EQ(wake_fd, kWakeFd);
    ++waits;
    // A script that runs out is a watcher that waits on where it should have ended.
    if (events_.empty()) ADD_FAILURE() << "waited once more than the script says";
    if (events_.empty()) return IdleEvent::kWoken;
    const IdleEvent e = events_.front();
    events_.pop_front();
    return e;
  }
  int waits = 0;

 private:
  std::deque<IdleEvent> events_;
};

class ScriptedFlights : public saver::Flights {
 public:
  explicit ScriptedFlights(std::deque<FlightEnd> ends) : ends_(std::move(ends)) {}
  FlightEnd Fly(int wake_fd) override {
    EXPECT_EQ(wake_fd, kWakeFd);
    ++flights;
    if (ends_.empty()) ADD_FAILURE() << "flew once more than the script says";
    // A flight past the script's end reports itself woken and not failed, and a test failure is
    // recorded for it.
    if (ends_.empty()) return FlightEnd{true, false, "", 0};
    const FlightEnd e = ends_.front();
    ends_.pop_front();
    return e;
  }
  int flights = 0;

 private:
  std::deque<FlightEnd> ends_;
};

const FlightEnd kGood{false, true, "", 60'000};
// kFailsAtOnce and kFailsLater fail alike and differ only in running 150 ms against 45 000 ms, so
// the cases can tell the watcher's at-once rule apart from any failure.
const FlightEnd kFailsAtOnce{false, false, "exit status 1", 150};
const FlightEnd kFailsLater{false, false, "exit status 1", 45'000};
const FlightEnd kSignalInFlight{true, true, "", 8'000};

struct Case {
  const char* name;
  std::deque<IdleEvent> idle;
  std::deque<FlightEnd> flights;
  int status;
  int reports;  // lines on the report
};

class Watcher : public ::testing::TestWithParam<Case> {};

TEST_P(Watcher, EndsAsTheScriptSays) {
  const Case& c = GetParam();
  ScriptedSource source(c.idle);
  ScriptedFlights flights(c.flights);
  char* text = nullptr;
  std::size_t size = 0;
  // open_memstream gathers the report in memory; text and size are valid only after the fclose,
  // and the buffer is then the test's to free.
  std::FILE* report = open_memstream(&text, &size);
  EXPECT_EQ(saver::Watch(source, flights, kWakeFd, report), c.status);
  std::fclose(report);
  const std::string lines(text, size);
  std::free(text);
  // The script must be used up exactly, with one wait per idle event and one flight per flight
  // end.
  EXPECT_EQ(source.waits, int(c.idle.size()));
  EXPECT_EQ(flights.flights, int(c.flights.size()));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), c.reports) << lines;
  // Each line, found by stepping to just past the next newline, must start with "zaz: ".
  for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
    EXPECT_EQ(lines.compare(at, 5, "zaz: "), 0) << lines;
}

constexpr IdleEvent kIdle = IdleEvent::kIdle;
constexpr IdleEvent kWoken = IdleEvent::kWoken;
constexpr IdleEvent kGone = IdleEvent::kDesktopGone;

// In TwoQuickFailuresEndWithOne the watcher waits, flies and fails at once, then waits, flies and
// fails at once again, and returns 1 with three report lines and no third wait; a good flight in
// between, as in the fourth row, lets the next failure count as a first again.
const Case kCases[] = {
    {"FliesThenWaitsForTheNextIdle", {kIdle, kIdle, kWoken}, {kGood, kGood}, 0, 0},
    {"OneFailureGoesOn", {kIdle, kIdle, kWoken}, {kFailsAtOnce, kGood}, 0, 1},
    {"TwoQuickFailuresEndWithOne", {kIdle, kIdle}, {kFailsAtOnce, kFailsAtOnce}, 1, 3},
    {"AGoodFlightBetweenFailuresStartsTheCountAgain",
     {kIdle, kIdle, kIdle, kIdle, kWoken},
     {kFailsAtOnce, kGood, kFailsAtOnce, kGood},
     0,
     2},
    {"ALateFailureIsNotAtOnce",
     {kIdle, kIdle, kIdle, kWoken},
     {kFailsAtOnce, kFailsLater, kFailsAtOnce},
     0,
     3},
    {"ASignalInFlightEndsWithZero", {kIdle}, {kSignalInFlight}, 0, 0},
    {"ASignalWhileWaitingEndsWithZero", {kWoken}, {}, 0, 0},
    {"TheDesktopGoneEndsWithZero", {kIdle, kGone}, {kGood}, 0, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, Watcher, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The chooser: the first source offered, in the table's order; where none is, every one
// looked for is named with why it was not there.
std::unique_ptr<platform::IdleSource> Offered(std::int64_t, std::string*) {
  // An empty script is enough: the chooser only needs a non-null source, and it is never waited
  // on.
  return std::make_unique<ScriptedSource>(std::deque<IdleEvent>{});
}
std::unique_ptr<platform::IdleSource> Missing(std::int64_t, std::string* why) {
  *why = "not here";
  return nullptr;
}

TEST(ChooseIdleSource, TakesTheFirstOfferedAndNamesAllWhereNoneIs) {
  std::string refusal;
  // B has no function and is passed over without mention: the expected refusal names A and C only.
  const saver::IdleSourceRow first_missing[] = {{"A", Missing}, {"B", nullptr}, {"C", Offered}};
  EXPECT_NE(saver::ChooseIdleSource(first_missing, 3000, &refusal), nullptr);
  const saver::IdleSourceRow none[] = {{"A", Missing}, {"B", nullptr}, {"C", Missing}};
  EXPECT_EQ(saver::ChooseIdleSource(none, 3000, &refusal), nullptr);
  EXPECT_EQ(refusal,
            "nothing here tells when the session is idle; looked for A: not here; C: not here");
}

}  // namespace
