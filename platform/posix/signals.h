// SIGINT, SIGTERM and SIGHUP are the system's close command on the Linux desktops (X11 and
// Wayland alike): the handler only notes the signal and writes a byte to a pipe, so the
// message wait wakes up and a leg in flight can see it at its next step.
#pragma once

namespace platform {

class Signals {
 public:
  // Installs the handlers once; also ignores SIGPIPE, so a server that goes away shows up
  // as an I/O error of the connection instead of killing the process.
  static void Install();
  // The pipe's reading end, for poll.
  static int ReadFd();
  // True once any of the signals has come; never cleared.
  static bool Interrupted();
  // The last of them that came (0 before any).
  static int Last();
  // Empties the pipe; true if a signal was waiting there.
  static bool TakeClose();
};

}  // namespace platform
