// Flights as real processes (a shell standing in for zaz): the status and the time they
// ran come back, and a wake-up mid-flight ends the flight and is waited for.
#include "saver/flight_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

struct Case {
  const char* name;
  const char* script;
  bool wake;  // the wake-up comes 300 ms into the flight
  bool ok;
  const char* how;
};

class FlightProcess : public ::testing::TestWithParam<Case> {};

TEST_P(FlightProcess, EndsAndSaysHow) {
  const Case& c = GetParam();
  const std::string mark = ::testing::TempDir() + "zaz_flight_mark_" + c.name;
  std::remove(mark.c_str());
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  // The shell writes the mark as its end handler runs: the flight put its box back.
  const std::string script = std::string("trap 'kill $! 2>/dev/null; echo ended > ") + mark +
                             "; exit 0' TERM; " + c.script;
  saver::FlightProcess flights("/bin/sh", {"sh", "-c", script});
  pid_t waker = -1;
  if (c.wake) {
    waker = fork();
    if (waker == 0) {
      usleep(300'000);
      [[maybe_unused]] const ssize_t n = write(wake[1], "x", 1);
      _exit(0);
    }
  }
  const saver::FlightEnd end = flights.Fly(wake[0]);
  if (waker > 0) waitpid(waker, nullptr, 0);
  close(wake[0]);
  close(wake[1]);
  EXPECT_EQ(end.woken, c.wake);
  EXPECT_EQ(end.ok, c.ok);
  EXPECT_EQ(end.how, c.how);
  if (c.wake) {
    std::ifstream in(mark);
    EXPECT_TRUE(in.good()) << "the flight was not told to end before it was waited for";
    EXPECT_GE(end.ran_ms, 250);
    EXPECT_LT(end.ran_ms, 5'000);
  }
  std::remove(mark.c_str());
}

const Case kCases[] = {
    {"EndsWithZero", "exit 0", false, true, ""},
    {"FailsWithItsStatus", "exit 1", false, false, "exit status 1"},
    {"KilledBySignal", "kill -KILL $$", false, false, "killed by signal 9"},
    // The shell waits for its child to end before it runs the trap; `wait` lets it run.
    {"EndedByTheWakeUp", "sleep 30 & wait", true, true, ""},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, FlightProcess, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FlightProcessStart, AProgramThatCannotRunFails) {
  saver::FlightProcess flights("/nonexistent/zaz", {"zaz"});
  const saver::FlightEnd end = flights.Fly(-1);
  EXPECT_FALSE(end.ok);
  EXPECT_EQ(end.how, "could not run /nonexistent/zaz");
  EXPECT_LT(end.ran_ms, saver::kAtOnceMs);
}

}  // namespace
