// CPU and memory of a real flight: zaz on a private Xvfb (patterned root, one window),
// wander mode flying for N seconds (default 30) with nothing else asking the server for
// anything, then the pointer moved to end it. Prints the CPU of zaz and of the X server per
// second of flight, in percent of one core, and zaz's peak resident set.
//   usage: x11_flight_figures [seconds]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/process_figures.h"
#include "tests/x11/x11_fixture.h"

namespace {

using bench::Cpu;
using bench::CpuTicks;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  xtest::XvfbServer server;
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  screen.MapWindow(xtest::Rect{0, 150, 590, 600});
  screen.MovePointer(1700, 100);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server.display()));

  // The flight starts with the banner; look for it, then leave the server alone.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool banner = false;
  while (!banner && std::chrono::steady_clock::now() < give_up) {
    const xtest::Image img = screen.Grab(xtest::Rect{600, 500, 200, 14});
    for (auto p : img.px) banner = banner || p == 0xFFFFFF;
    if (!banner) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!banner) {
    std::fprintf(stderr, "no banner: %s\n", zaz.Stderr().c_str());
    return 1;
  }
  const long tick = sysconf(_SC_CLK_TCK);
  const auto t0 = std::chrono::steady_clock::now();
  const Cpu z0 = CpuTicks(zaz.pid()), x0 = CpuTicks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto t1 = std::chrono::steady_clock::now();
  const Cpu z1 = CpuTicks(zaz.pid()), x1 = CpuTicks(server.pid());
  const std::string hwm = bench::ProcStatus(zaz.pid(), "VmHWM"),
                    rss = bench::ProcStatus(zaz.pid(), "VmRSS");

  screen.MovePointer(1751, 100);
  const auto status = zaz.Wait(30'000);

  const double wall = Seconds(t0, t1);
  auto pct = [&](long long ticks) { return 100.0 * double(ticks) / double(tick) / wall; };
  const double zaz_pct = pct(z1.user - z0.user + z1.system - z0.system);
  const double x_pct = pct(x1.user - x0.user + x1.system - x0.system);
  std::printf("flight            %.1f s (clock tick %ld per s)\n", wall, tick);
  std::printf("zaz CPU           %.2f %% of one core (user %.2f, system %.2f)\n", zaz_pct,
              pct(z1.user - z0.user), pct(z1.system - z0.system));
  std::printf("Xvfb CPU          %.2f %% of one core (user %.2f, system %.2f)\n", x_pct,
              pct(x1.user - x0.user), pct(x1.system - x0.system));
  std::printf("zaz + Xvfb        %.2f %% of one core\n", zaz_pct + x_pct);
  std::printf("zaz VmHWM         %s\n", hwm.c_str());
  std::printf("zaz VmRSS         %s\n", rss.c_str());
  std::printf("zaz exit          %s\n",
              status
                  ? (WIFEXITED(*status) ? std::to_string(WEXITSTATUS(*status)).c_str() : "killed")
                  : "still running");
  return 0;
}
