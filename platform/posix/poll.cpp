#include "platform/posix/poll.h"

#include <cerrno>

#include "platform/posix/clock.h"

namespace platform {

int PollUntil(pollfd* fds, nfds_t count, std::int64_t deadline) {
  for (;;) {
    timespec left{};
    const bool forever = deadline == INT64_MAX;
    if (!forever) {
      const std::int64_t now = MonotonicMicros();
      if (now >= deadline) {
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
        return 0;
      }
      left = ToTimespec(deadline - now);
    }
    const int ready = ppoll(fds, count, forever ? nullptr : &left, nullptr);
    if (ready >= 0) {
      // ppoll rounds the timeout up to the clock's tick; at 0 the deadline has passed.
      if (ready > 0 || forever || MonotonicMicros() >= deadline) return ready;
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

}  // namespace platform
