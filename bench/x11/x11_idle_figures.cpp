// What the screen saver's watcher costs while it waits: `zaz --idle 10m` on a private Xvfb,
// left alone for N seconds (default 60) after its start. Prints its CPU and the X server's
// in percent of one core, its wake-ups (context switches) over the span, and its peak and
// current resident set; then ends it with SIGTERM.
//   usage: x11_idle_figures [seconds]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/process_figures.h"
#include "tests/x11/x11_fixture.h"

namespace {

long long Switches(pid_t pid) {
  const std::string v = bench::ProcStatus(pid, "voluntary_ctxt_switches");
  const std::string n = bench::ProcStatus(pid, "nonvoluntary_ctxt_switches");
  return (v == "?" ? 0 : std::stoll(v)) + (n == "?" ? 0 : std::stoll(n));
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  xtest::XvfbServer server;
  xtest::Screen screen(server.display());
  screen.MovePointer(1700, 100);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server.display()), {"--idle", "10m"});
  // Past its start (the connection, the screen saver taken), then nothing asks anything.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (zaz.Wait(0)) {
    std::fprintf(stderr, "the watcher ended: %s\n", zaz.Stderr().c_str());
    return 1;
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  const bench::Cpu zaz0 = bench::CpuTicks(zaz.pid()), x0 = bench::CpuTicks(server.pid());
  const long long switches0 = Switches(zaz.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bench::Cpu zaz1 = bench::CpuTicks(zaz.pid()), x1 = bench::CpuTicks(server.pid());
  const long long switches = Switches(zaz.pid()) - switches0;
  auto percent = [&](const bench::Cpu& a, const bench::Cpu& b) {
    return 100.0 * double(b.Total() - a.Total()) / double(ticks) / span;
  };
  std::printf("watcher waiting %.0f s (zaz --idle 10m on a private Xvfb):\n", span);
  std::printf("  CPU: watcher %.3f %% of a core, Xvfb %.3f %% (clock tick %.0f ms)\n",
              percent(zaz0, zaz1), percent(x0, x1), 1000.0 / double(ticks));
  std::printf("  watcher wake-ups (context switches) in the span: %lld\n", switches);
  std::printf("  watcher memory: peak RSS %s, RSS %s\n",
              bench::ProcStatus(zaz.pid(), "VmHWM").c_str(),
              bench::ProcStatus(zaz.pid(), "VmRSS").c_str());
  kill(zaz.pid(), SIGTERM);
  const auto status = zaz.Wait(10'000);
  std::printf("  ended by SIGTERM: %s\n", fixtures::Describe(status).c_str());
  return fixtures::ExitedWith(status, 0) ? 0 : 1;
}
