// What `zaz --idle` costs while it waits, on a headless compositor of its own (the test
// client's pointer at rest, an idle time far beyond the run), not pass/fail:
//   idle_wait_figures [seconds] [sway|kwin|both]
// the watcher's CPU over the run (clock ticks and percent of one core), its resident set
// at the end and its peak, one line per compositor; 60 s on both by default.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/process_figures.h"
#include "tests/kde/kwin_fixture.h"
#include "tests/wayland/sway_fixture.h"

namespace {

void Wait(wltest::Compositor& server, const char* name, int seconds) {
  wltest::Client client(server);
  client.AddPointer();
  client.MovePointer(1700, 100);
  xtest::Child zaz(ZAZ_BINARY, server.ClientEnv(), {"--idle", "60m"});
  // Past its start (the dynamic loader, the connection), then left alone.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (zaz.Wait(0)) {
    std::printf("%-5s the watcher ended: %s", name, zaz.Stderr().c_str());
    return;
  }
  const bench::Cpu before = bench::CpuTicks(zaz.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const bench::Cpu after = bench::CpuTicks(zaz.pid());
  const long long ticks = after.Total() - before.Total();
  const double pct = 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds;
  std::printf("%-5s %d s waiting: %lld ticks (%.3f %% of a core), resident %s, peak %s\n", name,
              seconds, ticks, pct, bench::ProcStatus(zaz.pid(), "VmRSS").c_str(),
              bench::ProcStatus(zaz.pid(), "VmHWM").c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string on = argc > 2 ? argv[2] : "both";
  if (on == "sway" || on == "both") {
    wltest::SwayServer sway;
    Wait(sway, "sway", seconds);
  }
  if (on == "kwin" || on == "both") {
    kdetest::KWinServer kwin;
    Wait(kwin, "kwin", seconds);
  }
  return 0;
}
