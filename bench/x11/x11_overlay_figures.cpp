// CPU of zaz, the X server and the compositor while wander mode flies N seconds (default
// 30), root path against overlay path, with no compositor and under picom (whole frames),
// xcompmgr -n and xcompmgr -a, all in one run; and zaz's peak resident set on each path.
// Each flight is the program itself in a process of its own (this tool run again with
// --fly), on a private Xvfb with Composite, 1920 x 1080, patterned root and one window.
//   usage: x11_overlay_figures [seconds [compositor]]
//     compositor: only the cases whose name starts so ("none", "picom", "xcompmgr -n")
//          x11_overlay_figures sizes [seconds] [WxH]
//     the program on the root path (no compositor) and on the overlay (xcompmgr -n), flying
//     the same legs (one time of day seeds them; default 20 s), at 1920 x 1080, 3840 x 2160,
//     7680 x 4320 and 3840 x 1080 (two outputs' worth), side by side in one run: zaz's peak
//     resident set, what Xvfb and the compositor grow by while it flies (resident set, from
//     just before zaz starts), and the CPU of all three; WxH: that size alone
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/unit1.h"
#include "bench/forwarding_port.h"
#include "bench/process_figures.h"
#include "platform/x11/x11_desktop.h"
#include "tests/x11/x11_fixture.h"
#include "vcl/forms.h"

// Last: Xlib's macros.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

long long CpuTicks(pid_t pid) { return bench::CpuTicks(pid).Total(); }
using bench::ProcStatus;

// A client of the server, its output dropped; -1 where it cannot be run.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display) {
  try {
    return fixtures::Spawn({.argv = argv, .env = fixtures::EnvWithDisplay(display)});
  } catch (const fixtures::SpawnError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return -1;
  }
}

void Stop(pid_t pid) { fixtures::StopWithin(&pid, SIGTERM); }

struct Case {
  const char* name;
  std::vector<std::string> compositor;  // empty: none
};

// The desktop with the time of day held at one moment, which seeds the program's random
// source: every path flies the same legs.
class OneMoment : public ForwardingPort<platform::x11::Desktop> {
 public:
  using ForwardingPort::ForwardingPort;
  platform::UtcTime TimeOfDay() override { return platform::UtcTime{9, 57, 3, 213}; }
};

// The program as it runs, on the path asked for.
[[noreturn]] void Fly(bool overlay, bool same_legs) {
  platform::x11::Options options;
  options.overlay = overlay;
  std::string error;
  auto desk = platform::x11::Desktop::Open(std::getenv("DISPLAY"), options, &error);
  if (!desk) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  if (same_legs)
    platform::Install(new OneMoment(*desk.release()));
  else
    platform::Install(desk.release());
  CreateApplication();
  ProgramMain();
}

long Kb(const std::string& line) { return std::atol(line.c_str()); }

int Sizes(int seconds, const std::string& only) {
  const char* sizes[] = {"1920x1080", "3840x2160", "7680x4320", "3840x1080"};
  const long tick = sysconf(_SC_CLK_TCK);
  std::printf("%-10s %-8s %10s %10s %12s %8s %8s %12s %8s\n", "screen", "path", "zaz HWM",
              "Xvfb RSS+", "compositor+", "zaz %", "Xvfb %", "compositor %", "all %");
  int failed = 0;
  for (const char* size : sizes)
    for (const bool overlay : {false, true}) {
      if (!only.empty() && only != size) continue;
      xtest::XvfbServer server(std::string(size) + "x24", {"+extension", "Composite"});
      xtest::Screen screen(server.display());
      screen.PaintRoot();
      screen.MapWindow(xtest::Rect{0, 150, 590, 600});
      screen.MovePointer(1700, 100);
      pid_t compositor = -1;
      if (overlay) {
        compositor = Spawn({"xcompmgr", "-n"}, server.display());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      }
      const long x_rss0 = Kb(ProcStatus(server.pid(), "VmRSS"));
      const long c_rss0 = compositor > 0 ? Kb(ProcStatus(compositor, "VmRSS")) : 0;
      const pid_t zaz = Spawn(
          {"/proc/self/exe", "--fly", overlay ? "overlay" : "root", "same-legs"}, server.display());
      const auto t0 = std::chrono::steady_clock::now();
      const long long z0 = CpuTicks(zaz), x0 = CpuTicks(server.pid()), c0 = CpuTicks(compositor);
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      const auto t1 = std::chrono::steady_clock::now();
      const long long z1 = CpuTicks(zaz), x1 = CpuTicks(server.pid()), c1 = CpuTicks(compositor);
      const long hwm = Kb(ProcStatus(zaz, "VmHWM"));
      const long x_rss1 = Kb(ProcStatus(server.pid(), "VmRSS"));
      const long c_rss1 = compositor > 0 ? Kb(ProcStatus(compositor, "VmRSS")) : 0;
      screen.MovePointer(1800, 100);
      int status = -1;
      for (int i = 0; i < 300 && waitpid(zaz, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Stop(compositor);
      const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!clean) Stop(zaz);
      failed |= !clean;
      const double wall = std::chrono::duration<double>(t1 - t0).count();
      auto pct = [&](long long t) { return 100.0 * double(t) / double(tick) / wall; };
      std::printf("%-10s %-8s %7.1f MB %+7.1f MB %+9.1f MB %8.2f %8.2f %12s %8.2f%s\n", size,
                  overlay ? "overlay" : "root", double(hwm) / 1024, double(x_rss1 - x_rss0) / 1024,
                  double(c_rss1 - c_rss0) / 1024, pct(z1 - z0), pct(x1 - x0),
                  overlay ? std::to_string(pct(c1 - c0)).substr(0, 5).c_str() : "-",
                  pct(z1 - z0 + x1 - x0 + c1 - c0), clean ? "" : "  (zaz did not end cleanly)");
      std::fflush(stdout);
    }
  return failed;
}

// Which path the flight took: the overlay's windows are its 32-bit top-level children (but
// the 1 x 1 probe, which a compositor that does not blend keeps up for a while).
bool OnOverlay(xtest::Screen& screen) {
  bool on_overlay = false;
  Window r = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(screen.display(), screen.root(), &r, &parent, &children, &count)) return false;
  for (unsigned k = 0; k < count; ++k) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(screen.display(), children[k], &a) && a.depth == 32 &&
        a.map_state == IsViewable && a.width * a.height > 1)
      on_overlay = true;
  }
  if (children) XFree(children);
  return on_overlay;
}

// One row: the flight asked for a path under the case's compositor, `seconds` of it measured.
void FlyCase(const Case& c, bool overlay, int seconds) {
  const long tick = sysconf(_SC_CLK_TCK);
  xtest::XvfbServer server("1920x1080x24", {"+extension", "Composite"});
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  screen.MapWindow(xtest::Rect{0, 150, 590, 600});
  screen.MovePointer(1700, 100);
  pid_t compositor = -1;
  if (!c.compositor.empty()) {
    compositor = Spawn(c.compositor, server.display());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  const pid_t zaz =
      Spawn({"/proc/self/exe", "--fly", overlay ? "overlay" : "root"}, server.display());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const bool on_overlay = OnOverlay(screen);
  const auto t0 = std::chrono::steady_clock::now();
  const long long z0 = CpuTicks(zaz), x0 = CpuTicks(server.pid()), c0 = CpuTicks(compositor);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto t1 = std::chrono::steady_clock::now();
  const long long z1 = CpuTicks(zaz), x1 = CpuTicks(server.pid()), c1 = CpuTicks(compositor);
  const std::string hwm = ProcStatus(zaz, "VmHWM");
  screen.MovePointer(1800, 100);
  int status = 0;
  for (int i = 0; i < 300 && waitpid(zaz, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Stop(compositor);
  const double wall = std::chrono::duration<double>(t1 - t0).count();
  auto pct = [&](long long t) { return 100.0 * double(t) / double(tick) / wall; };
  std::printf("%-28s %-8s %-8s %8.2f %8.2f %11s %9s\n", c.name, overlay ? "overlay" : "root",
              on_overlay ? "overlay" : "root", pct(z1 - z0), pct(x1 - x0),
              compositor > 0 ? std::to_string(pct(c1 - c0)).substr(0, 5).c_str() : "-",
              hwm.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--fly")
    Fly(std::string(argv[2]) == "overlay", argc > 3 && std::string(argv[3]) == "same-legs");
  if (argc > 1 && std::string(argv[1]) == "sizes")
    return Sizes(argc > 2 ? std::atoi(argv[2]) : 20, argc > 3 ? argv[3] : "");
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const Case cases[] = {
      {"none", {}},
      {"picom xrender", {"picom", "--backend", "xrender"}},
      {"picom xrender, whole frames", {"picom", "--backend", "xrender", "--no-use-damage"}},
      {"xcompmgr -n", {"xcompmgr", "-n"}},
      {"xcompmgr -a", {"xcompmgr", "-a"}},
  };
  std::printf("%-28s %-8s %-8s %8s %8s %11s %9s\n", "compositor", "asked", "path", "zaz %",
              "Xvfb %", "compositor %", "zaz HWM");
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Case& c : cases)
    for (const bool overlay : {false, true})
      if (only.empty() || std::string(c.name).rfind(only, 0) == 0) FlyCase(c, overlay, seconds);
  return 0;
}
