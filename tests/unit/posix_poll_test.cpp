// The one wait of the POSIX desktops: until a descriptor is ready or the deadline.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/posix/clock.h"
#include "platform/posix/poll.h"

namespace {

using platform::MonotonicMicros;
using platform::PollUntil;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(PollUntil, ReturnsWhenADescriptorIsReadyOrAtTheDeadline) {
  Pipe p;
  pollfd fd{p.fds[0], POLLIN, 0};
  // Nothing to read: back at the deadline, not before, with nothing ready.
  const std::int64_t deadline = MonotonicMicros() + 20'000;
  EXPECT_EQ(PollUntil(&fd, 1, deadline), 0);
  EXPECT_GE(MonotonicMicros(), deadline);
  EXPECT_EQ(fd.revents, 0);
  // A deadline already past: at once, even with something to read.
  ASSERT_EQ(write(p.fds[1], "x", 1), 1);
  EXPECT_EQ(PollUntil(&fd, 1, MonotonicMicros() - 1), 0);
  // Something to read: at once, with revents saying so, however far the deadline.
  EXPECT_EQ(PollUntil(&fd, 1, INT64_MAX), 1);
  EXPECT_TRUE(fd.revents & POLLIN);
}

volatile std::sig_atomic_t alarms = 0;
void OnAlarm(int) { alarms = alarms + 1; }

TEST(PollUntil, ASignalDoesNotEndTheWait) {
  struct sigaction action {
  }, old{};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  // A signal every 5 ms through a wait of 60 ms.
  itimerval every{{0, 5'000}, {0, 5'000}}, off{};
  alarms = 0;
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  Pipe p;
  pollfd fd{p.fds[0], POLLIN, 0};
  const std::int64_t deadline = MonotonicMicros() + 60'000;
  const int ready = PollUntil(&fd, 1, deadline);
  const std::int64_t back = MonotonicMicros();
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(ready, 0);
  EXPECT_GE(back, deadline);
  EXPECT_GT(alarms, 0) << "no signal came during the wait";
}

}  // namespace
#endif
