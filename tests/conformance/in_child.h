// What the drivers of the Linux backends share for ExitStatusOf: the body runs in a child
// process, on a port the child opens for itself, and ends it there.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/port.h"

namespace conformance {

// open() runs in the child: a null port ends it with 99, a body that returns with 98.
// Returns the child's exit status, -1 where it did not exit.
template <class Open>
int ExitStatusInChild(Open open, const std::function<void(platform::Port&)>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    auto own = open();
    if (!own) _exit(99);
    body(*own);
    _exit(98);  // Halt returned
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace conformance
