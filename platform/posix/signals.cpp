/*
 * Catches SIGINT, SIGTERM and SIGHUP with a handler that sets flags and writes a byte to a
 * non-blocking self-pipe; the message wait polls the read end and TakeClose drains it.
 */
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t last_signal = 0;
int pipe_fds[2] = {-1, -1};

void OnSignal(int sig) {
  // The handler's write may change errno under the code it interrupted, so errno is put back
  // before returning.
  const int saved = errno;
  interrupted = 1;
  last_signal = sig;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t n = write(pipe_fds[1], &byte, 1);
  errno = saved;
}
}  // namespace

void Signals::Install() {
  // A second call returns at once, since the pipe already exists.
  if (pipe_fds[0] >= 0) return;
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::perror("zaz: pipe");
    std::exit(1);
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls cut by these signals carry on rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int Signals::ReadFd() { return pipe_fds[0]; }

bool Signals::Interrupted() { return interrupted != 0; }

int Signals::Last() { return last_signal; }

bool Signals::TakeClose() {
  if (pipe_fds[0] < 0) return false;
  bool any = false;
  char buf[64];
  while (read(pipe_fds[0], buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace platform
