// The Wayland backend in this process, on a headless sway that stops answering: a wait for
// the compositor is bounded, then one line and status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/wayland/wayland_desktop.h"
#include "tests/wayland/sway_fixture.h"

namespace {

TEST(StoppedCompositor, ARoundTripEndsInOneLineWithStatusOne) {
  ZAZ_REQUIRE_TOOL("sway");
  wltest::SwayServer sway;
  sway.UseHere();
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(err[0]);
    dup2(err[1], 2);
    std::string error;
    platform::wayland::Refusal refusal{};
    auto desk = platform::wayland::Desktop::Open(nullptr, &error, &refusal);
    if (!desk) _exit(99);
    // Until the test has stopped the compositor.
    raise(SIGSTOP);
    desk->Settle();
    _exit(98);  // Settle came back
  }
  close(err[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the backend did not open: status " << status;
  kill(sway.pid(), SIGSTOP);
  kill(child, SIGCONT);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(sway.pid(), SIGCONT);
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  close(err[0]);
  ASSERT_EQ(ended, child) << "the backend still waited for the stopped compositor after 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_EQ(text, "zaz: the Wayland compositor did not answer within 2 s\n");
}

}  // namespace
