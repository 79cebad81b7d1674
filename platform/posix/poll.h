// One wait for the POSIX desktops: until a descriptor is ready or a deadline on the
// monotonic clock passes, whichever comes first.
#pragma once

#include <poll.h>

#include <cstdint>

namespace platform {

// Waits until one of the `count` descriptors of fds is ready (its revents set) or
// MonotonicMicros() reaches `deadline` (INT64_MAX: no deadline). A signal that interrupts the
// wait is noted by its handler; the wait goes on with the time that is left. Returns how many
// descriptors are ready, 0 at the deadline (every revents cleared), -1 on an error of poll's
// own (errno says which).
int PollUntil(pollfd* fds, nfds_t count, std::int64_t deadline);

}  // namespace platform
