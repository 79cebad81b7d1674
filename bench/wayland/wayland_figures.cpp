// Figures of a real flight on a headless compositor of its own (a patterned window over the
// output, the test client's pointer resting at home), not pass/fail:
//   wayland_figures flight [seconds] [sway|kwin|both]
//                                     CPU of zaz and of the compositor per second of flight,
//                                     in percent of one core, and zaz's peak resident set, on
//                                     sway (seeing) and KWin (blind); both, one after the other,
//                                     by default
//   wayland_figures sizes [seconds]   zaz's peak resident set and what sway grows by while it
//                                     flies (resident set, from just before zaz starts), and
//                                     the CPU of both, on sway at 1920 x 1080, 3840 x 2160,
//                                     7680 x 4320, two outputs of 1920 x 1080 side by side and
//                                     1920 x 1080 at scale 2; one line each
//   wayland_figures steps [seconds]   the whole program in this process through a port that
//                                     notes when each cell is written: the step periods
//                                     (p50, p99, max) by the leg's Delay and overall
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/unit1.h"
#include "bench/process_figures.h"
#include "bench/timed_steps.h"
#include "platform/wayland/wayland_desktop.h"
#include "tests/kde/kwin_fixture.h"
#include "tests/wayland/sway_fixture.h"

namespace {

constexpr int kHomeX = 1700, kHomeY = 100;

using bench::Cpu;
using bench::CpuTicks;

int Flight(wltest::Compositor& server, const char* name, int seconds) {
  wltest::Client client(server);
  client.AddPointer();
  client.OpenWindow(xtest::WindowPattern);
  client.MovePointer(kHomeX, kHomeY);
  const long tick = sysconf(_SC_CLK_TCK);
  // The compositor's own cost, with the window shown and nothing moving, for comparison.
  constexpr int kIdleSeconds = 10;
  const Cpu i0 = CpuTicks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const Cpu i1 = CpuTicks(server.pid());
  const double idle_pct =
      100.0 * double(i1.user - i0.user + i1.system - i0.system) / double(tick) / kIdleSeconds;
  xtest::Child zaz(ZAZ_BINARY, server.ClientEnv());
  // The flight starts with the banner; look for it, then leave the compositor alone.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool banner = false;
  while (!banner && std::chrono::steady_clock::now() < give_up) {
    const xtest::Image img = server.Grab(xtest::Rect{600, 500, 200, 14});
    for (auto p : img.px) banner = banner || p == 0xFFFFFF;
  }
  if (!banner) {
    std::fprintf(stderr, "no banner: %s\n", zaz.Stderr().c_str());
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const Cpu z0 = CpuTicks(zaz.pid()), c0 = CpuTicks(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto t1 = std::chrono::steady_clock::now();
  const Cpu z1 = CpuTicks(zaz.pid()), c1 = CpuTicks(server.pid());
  const std::string hwm = bench::ProcStatus(zaz.pid(), "VmHWM"),
                    rss = bench::ProcStatus(zaz.pid(), "VmRSS");
  const std::string server_hwm = bench::ProcStatus(server.pid(), "VmHWM");
  client.MovePointer(kHomeX + 51, kHomeY);
  const auto status = zaz.Wait(30'000);

  const double wall = std::chrono::duration<double>(t1 - t0).count();
  auto pct = [&](long long ticks) { return 100.0 * double(ticks) / double(tick) / wall; };
  const double zaz_pct = pct(z1.user - z0.user + z1.system - z0.system);
  const double server_pct = pct(c1.user - c0.user + c1.system - c0.system);
  std::printf("--- on %s\n", name);
  std::printf("flight            %.1f s (clock tick %ld per s)\n", wall, tick);
  std::printf("zaz CPU           %.2f %% of one core (user %.2f, system %.2f)\n", zaz_pct,
              pct(z1.user - z0.user), pct(z1.system - z0.system));
  std::printf("%-4s CPU          %.2f %% of one core (user %.2f, system %.2f)\n", name, server_pct,
              pct(c1.user - c0.user), pct(c1.system - c0.system));
  std::printf("zaz + %-4s        %.2f %% of one core\n", name, zaz_pct + server_pct);
  std::printf("%-4s CPU, no zaz  %.2f %% of one core (%d s before the flight)\n", name, idle_pct,
              kIdleSeconds);
  std::printf("zaz VmHWM         %s\n", hwm.c_str());
  std::printf("zaz VmRSS         %s\n", rss.c_str());
  std::printf("%-4s VmHWM        %s\n", name, server_hwm.c_str());
  std::printf("zaz exit          %s\n", status && WIFEXITED(*status)
                                            ? std::to_string(WEXITSTATUS(*status)).c_str()
                                            : "not a clean exit");
  return 0;
}

// The figure of a /proc status line in kB ("1234 kB"); 0 where there is none.
long Kb(const std::string& line) { return std::atol(line.c_str()); }

struct Layout {
  const char* name;
  std::vector<xtest::Rect> outputs;
  int scale = 1;
};

int Sizes(int seconds) {
  const Layout layouts[] = {
      {"1920x1080", {{0, 0, 1920, 1080}}},
      {"3840x2160", {{0, 0, 3840, 2160}}},
      {"7680x4320", {{0, 0, 7680, 4320}}},
      {"2x1920x1080", {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}},
      {"1920x1080@2", {{0, 0, 1920, 1080}}, 2},
  };
  const long tick = sysconf(_SC_CLK_TCK);
  std::printf("%-12s %12s %14s %14s %10s %10s\n", "layout", "zaz VmHWM", "sway RSS+", "sway VmHWM+",
              "zaz CPU", "sway CPU");
  int failed = 0;
  for (const Layout& l : layouts) {
    wltest::SwayServer sway(l.outputs, l.scale);
    wltest::Client client(sway);
    client.AddPointer();
    client.OpenWindow(xtest::WindowPattern);
    client.MovePointer(kHomeX, kHomeY);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long sway_rss0 = Kb(bench::ProcStatus(sway.pid(), "VmRSS"));
    const long sway_hwm0 = Kb(bench::ProcStatus(sway.pid(), "VmHWM"));
    xtest::Child zaz(ZAZ_BINARY, sway.ClientEnv());
    const auto t0 = std::chrono::steady_clock::now();
    const Cpu z0 = CpuTicks(zaz.pid()), c0 = CpuTicks(sway.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto t1 = std::chrono::steady_clock::now();
    const Cpu z1 = CpuTicks(zaz.pid()), c1 = CpuTicks(sway.pid());
    const long hwm = Kb(bench::ProcStatus(zaz.pid(), "VmHWM"));
    const long sway_rss1 = Kb(bench::ProcStatus(sway.pid(), "VmRSS"));
    const long sway_hwm1 = Kb(bench::ProcStatus(sway.pid(), "VmHWM"));
    client.MovePointer(kHomeX + 51, kHomeY);
    const auto status = zaz.Wait(30'000);
    const double wall = std::chrono::duration<double>(t1 - t0).count();
    auto pct = [&](const Cpu& a, const Cpu& b) {
      return 100.0 * double(b.Total() - a.Total()) / double(tick) / wall;
    };
    const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    failed |= !clean;
    std::printf("%-12s %9.1f MB %+11.1f MB %+11.1f MB %8.2f %% %8.2f %%%s\n", l.name,
                double(hwm) / 1024, double(sway_rss1 - sway_rss0) / 1024,
                double(sway_hwm1 - sway_hwm0) / 1024, pct(z0, z1), pct(c0, c1),
                clean ? "" : "  (zaz did not end cleanly)");
    std::fflush(stdout);
  }
  return failed;
}

int Steps(int seconds) {
  // Kept for the process's life: Halt ends it from inside the program.
  static wltest::SwayServer sway;
  static wltest::Client client(sway);
  client.AddPointer();
  client.OpenWindow(xtest::WindowPattern);
  client.MovePointer(kHomeX, kHomeY);
  sway.UseHere();
  std::string error;
  platform::wayland::Refusal refusal{};
  static auto desk = platform::wayland::Desktop::Open(nullptr, &error, &refusal);
  return RunTimed(desk.get(), error, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "flight";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::string on = argc > 3 ? argv[3] : "both";
  if (mode == "steps") return Steps(seconds);
  if (mode == "sizes") return Sizes(argc > 2 ? seconds : 12);
  if (mode == "flight" && (on == "sway" || on == "kwin" || on == "both")) {
    int failed = 0;
    if (on != "kwin") {
      wltest::SwayServer sway;
      failed |= Flight(sway, "sway", seconds);
    }
    if (on != "sway") {
      if (const std::string missing = kdetest::MissingTool(); !missing.empty()) {
        std::fprintf(stderr, "no %s: no figures on KWin\n", missing.c_str());
        return 1;
      }
      kdetest::KWinServer kwin;
      failed |= Flight(kwin, "kwin", seconds);
    }
    return failed;
  }
  std::fprintf(stderr,
               "usage: wayland_figures flight [seconds] [sway|kwin|both]\n"
               "       wayland_figures sizes [seconds]\n"
               "       wayland_figures steps [seconds]\n");
  return 2;
}
