#include "saver/flight_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/clock.h"

namespace saver {

namespace {

// How long a flight told to end may take to put its box back before it is killed.
constexpr int kEndGraceMs = 10'000;

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

pid_t Start(const std::string& path, const std::vector<std::string>& argv, std::string* error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) *error = std::string("could not start: ") + std::strerror(errno);
  if (pid != 0) return pid;
  // The flight meets the signals as a zaz started by hand does.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path.c_str(), args.data());
  _exit(127);
}

// Readable once the child has ended; the wait itself stays waitpid's.
int OpenPidFd(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// Polls the flight's descriptor (and the wake-up, where it is not -1): true when the
// flight ended within `timeout_ms` (-1: no limit).
bool WaitEnd(int pidfd, int wake_fd, int timeout_ms, bool* woken) {
  pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (fds[0].revents) return true;
    *woken = true;
    return false;
  }
}

}  // namespace

FlightEnd FlightProcess::Fly(int wake_fd) {
  FlightEnd end;
  const std::int64_t start = platform::MonotonicMicros();
  const pid_t pid = Start(path_, argv_, &end.how);
  if (pid < 0) return end;
  const int pidfd = OpenPidFd(pid);
  if (pidfd >= 0 && !WaitEnd(pidfd, wake_fd, -1, &end.woken)) {
    kill(pid, SIGTERM);
    bool again = false;
    if (!WaitEnd(pidfd, -1, kEndGraceMs, &again)) kill(pid, SIGKILL);
  }
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.ran_ms = (platform::MonotonicMicros() - start) / 1000;
  end.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!end.ok)
    end.how = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "could not run " + path_
                                                              : Describe(status);
  return end;
}

}  // namespace saver
