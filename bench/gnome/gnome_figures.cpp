// Figures of a real flight on a headless GNOME Shell of its own (tests/gnome: a private
// namespace, so root), not pass/fail:
//   gnome_figures [seconds]          CPU of gnome-shell and its Xwayland over `seconds` with
//                                    nothing flying, then CPU of zaz, gnome-shell and Xwayland
//                                    over `seconds` of flight, in percent of one core; zaz's
//                                    peak resident set
//   gnome_figures control [seconds]  for comparison: gnome-shell's CPU while a Wayland window
//                                    of the saucer's size is drawn anew at every frame
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/process_figures.h"
#include "tests/gnome/gnome_fixture.h"
#include "tests/wayland/sway_fixture.h"

namespace {

constexpr int kHomeX = 1700, kHomeY = 200;

using bench::Cpu;
using bench::CpuTicks;

struct Sample {
  std::chrono::steady_clock::time_point at;
  Cpu zaz, shell, xwayland;
};

Sample Take(pid_t zaz, pid_t shell, pid_t xwayland) {
  return Sample{std::chrono::steady_clock::now(), CpuTicks(zaz), CpuTicks(shell),
                CpuTicks(xwayland)};
}

void Print(const char* what, const Sample& a, const Sample& b, bool with_zaz) {
  const double wall = std::chrono::duration<double>(b.at - a.at).count();
  const double tick = double(sysconf(_SC_CLK_TCK));
  auto pct = [&](const Cpu& x, const Cpu& y) {
    return 100.0 * double(y.Total() - x.Total()) / tick / wall;
  };
  std::printf("%-8s %.1f s:", what, wall);
  if (with_zaz) std::printf("  zaz %.2f %%", pct(a.zaz, b.zaz));
  std::printf("  gnome-shell %.2f %%  Xwayland %.2f %%  (of one core)\n", pct(a.shell, b.shell),
              pct(a.xwayland, b.xwayland));
}

}  // namespace

// What the shell spends on a small window that changes at every frame, as the saucer's box
// does: the cost of the shell's repaints here, beside zaz's.
int Control(int seconds) {
  gnometest::GnomeShell shell;
  wltest::Client client(shell.runtime_dir(), shell.wayland_display());
  client.OpenWindow(xtest::WindowPattern, 77, 65);
  const Sample a = Take(-1, shell.pid(), shell.xwayland_pid());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int frames = 0;
  while (std::chrono::steady_clock::now() < until) {
    const int shift = ++frames;
    client.PaintWindow([shift](int x, int y) { return xtest::WindowPattern(x + shift, y); });
  }
  const Sample b = Take(-1, shell.pid(), shell.xwayland_pid());
  Print("control", a, b, false);
  std::printf("control  %d frames of a 77 x 65 window\n", frames);
  return 0;
}

int main(int argc, char** argv) {
  const bool control = argc > 1 && std::string(argv[1]) == "control";
  const int seconds = argc > 1 + control ? std::atoi(argv[1 + control]) : 30;
  if (const std::string missing = gnometest::Missing(); !missing.empty()) {
    std::fprintf(stderr, "gnome_figures: %s\n", missing.c_str());
    return 1;
  }
  if (control) return Control(seconds);
  gnometest::GnomeShell shell;
  wltest::Client client(shell.runtime_dir(), shell.wayland_display());
  client.OpenWindow(xtest::WindowPattern, 1000, 700);
  shell.MovePointer(kHomeX, kHomeY);
  const pid_t xwayland = shell.xwayland_pid();
  std::printf("gnome-shell start: %d hung start(s) tried again\n", shell.hung_starts());

  const Sample idle0 = Take(-1, shell.pid(), xwayland);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Sample idle1 = Take(-1, shell.pid(), xwayland);
  Print("idle", idle0, idle1, false);

  xtest::Child zaz(ZAZ_BINARY, shell.ClientEnv());
  // The flight starts with the banner; look for it, then leave the shell alone.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool banner = false;
  while (!banner && std::chrono::steady_clock::now() < give_up) {
    const xtest::Image img = shell.Grab(xtest::Rect{600, 500, 200, 14});
    for (auto p : img.px) banner = banner || p == 0xFFFFFF;
  }
  if (!banner) {
    std::fprintf(stderr, "no banner: %s\n", zaz.Stderr().c_str());
    return 1;
  }
  const Sample fly0 = Take(zaz.pid(), shell.pid(), xwayland);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Sample fly1 = Take(zaz.pid(), shell.pid(), xwayland);
  const std::string hwm = bench::ProcStatus(zaz.pid(), "VmHWM");
  const std::string rss = bench::ProcStatus(zaz.pid(), "VmRSS");
  Print("flight", fly0, fly1, true);
  std::printf("zaz VmHWM %s, VmRSS %s\n", hwm.c_str(), rss.c_str());
  shell.MovePointer(kHomeX - 300, kHomeY + 300);
  const auto status = zaz.Wait(30'000);
  std::printf("zaz exit  %s\n", status && WIFEXITED(*status)
                                    ? std::to_string(WEXITSTATUS(*status)).c_str()
                                    : "not a clean exit");
  return 0;
}
