// CPU of zaz, the X server and the compositor while wander mode flies N seconds (default
// 30), root path against overlay path, with no compositor and under picom (whole frames),
// xcompmgr -n and xcompmgr -a, all in one run; and zaz's peak resident set on each path.
// Each flight is the program itself in a process of its own (this tool run again with
// --fly), on a private Xvfb with Composite, 1920 x 1080, patterned root and one window.
//   usage: x11_overlay_figures [seconds]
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

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

struct Case {
  const char* name;
  std::vector<std::string> compositor;  // empty: none
};

// The program as it runs, on the path asked for.
[[noreturn]] void Fly(bool overlay) {
  platform::x11::Options options;
  options.overlay = overlay;
  std::string error;
  auto desk = platform::x11::Desktop::Open(std::getenv("DISPLAY"), options, &error);
  if (!desk) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  platform::Install(desk.release());
  CreateApplication();
  ProgramMain();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--fly") Fly(std::string(argv[2]) == "overlay");
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const long tick = sysconf(_SC_CLK_TCK);
  const Case cases[] = {
      {"no compositor", {}},
      {"picom xrender, whole frames", {"picom", "--backend", "xrender", "--no-use-damage"}},
      {"xcompmgr -n", {"xcompmgr", "-n"}},
      {"xcompmgr -a", {"xcompmgr", "-a"}},
  };
  std::printf("%-28s %-8s %-8s %8s %8s %11s %9s\n", "compositor", "asked", "path", "zaz %",
              "Xvfb %", "compositor %", "zaz HWM");
  for (const Case& c : cases)
    for (const bool overlay : {false, true}) {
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
      // Which path it took: its overlay window is the one 32-bit top-level child.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      bool on_overlay = false;
      {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(screen.display(), screen.root(), &r, &parent, &children, &count)) {
          for (unsigned k = 0; k < count; ++k) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(screen.display(), children[k], &a) && a.depth == 32 &&
                a.width == 1920 && a.map_state == IsViewable)
              on_overlay = true;
          }
          if (children) XFree(children);
        }
      }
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
  return 0;
}
