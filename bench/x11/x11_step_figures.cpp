// What a step costs, beside what merely waking up costs. One run: a private Xvfb
// (1920 x 1080, patterned root, one window), the whole program flying wander mode in a child
// process over the X11 backend, and a floor program in another child that wakes at about
// the same pace (every 10 to 14 ms, the step's minimum plus the pauses) and does nothing
// else. For N seconds (default 20) of flight it reads each process's on-CPU time and
// wake-ups from /proc/PID/task/*/schedstat and the program's steps (cells reaching the
// port), then moves the pointer away so the flight ends as a user would end it.
// Prints, per process: wake-ups a second, on-CPU time per step and per wake-up, and CPU
// in percent of one core; the program's peak resident set. Runs R times (default 3) and
// prints the medians, since the machine may be busy with other work meanwhile.
//   usage: x11_step_figures [seconds [runs]] [--plain] [--pinned]
// --plain makes the program write through the plain socket path, as it does on a server
// without MIT-SHM. --pinned gives the floor a private Xvfb of its own and has it put one
// cell through MIT-SHM at each wake-up, and pins both programs and both servers to one core:
// it then prints zaz's own and its server's time per step against the floor's and its
// server's per put, the least a step of any X client can cost.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/unit1.h"
#include "bench/forwarding_port.h"
#include "bench/process_figures.h"
#include "bench/x11/cell_floor.h"
#include "platform/x11/x11_desktop.h"
#include "tests/x11/x11_fixture.h"

namespace {

// Shared between the program's child and this process.
struct Counts {
  std::atomic<std::int64_t> cells{0};       // frame-sized writes: one a step
  std::atomic<std::int64_t> writes{0};      // every write, boxes and text included
  std::atomic<std::int64_t> floor_puts{0};  // the pinned floor's cells
};

// The program's port: the X11 backend, with the writes counted. A step costs one relaxed
// increment more than in the program itself.
class Counted : public ForwardingPort<platform::x11::Desktop> {
 public:
  Counted(platform::x11::Desktop& inner, Counts& counts, int cell_w, int cell_h)
      : ForwardingPort(inner), counts_(counts), cell_w_(cell_w), cell_h_(cell_h) {}
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const platform::Pixel* src,
                   std::int64_t stride) override {
    in_.WriteScreen(x, y, w, h, src, stride);
    counts_.writes.fetch_add(1, std::memory_order_relaxed);
    if (w == cell_w_ && h == cell_h_) counts_.cells.fetch_add(1, std::memory_order_relaxed);
  }
  // The child must not run this process's destructors (the Xvfb belongs to the parent).
  [[noreturn]] void Halt(int status) override {
    in_.Close();
    std::fflush(nullptr);
    _exit(status);
  }

 private:
  Counts& counts_;
  int cell_w_, cell_h_;
};

[[noreturn]] void RunProgram(const std::string& display, bool plain, Counts& counts) {
  std::string error;
  platform::x11::Options options;
  options.shared_memory = !plain;
  auto desk = platform::x11::Desktop::Open(display, options, &error);
  if (!desk) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(1);
  }
  const xtest::Frames& f = xtest::Frames::Saucer();
  static Counted* port = new Counted(*desk.release(), counts, f.w, f.h);
  platform::Install(port);
  CreateApplication();
  ProgramMain();
  _exit(0);
}

// Wakes at the floors' pace (cell_floor.h), and does nothing.
[[noreturn]] void RunFloor() {
  bench::FloorPace pace;
  for (;;) pace.Wake();
}

// Every thread of the process onto one CPU.
void Pin(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof set, &set);
  closedir(d);
}

struct Sched {
  long long on_cpu_ns = 0, wakes = 0;
};

// Summed over the process's threads: on-CPU nanoseconds and times it was put on a CPU.
Sched ReadSched(pid_t pid) {
  Sched s;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return s;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    long long run = 0, wait = 0, slices = 0;
    if (in >> run >> wait >> slices) {
      s.on_cpu_ns += run;
      s.wakes += slices;
    }
  }
  closedir(d);
  return s;
}

using bench::ProcStatus;

struct Row {
  double wakes_per_s = 0, per_step_us = 0, per_wake_us = 0, cpu_pct = 0;
};

struct Run {
  double seconds = 0, steps_per_s = 0;
  Row zaz, server, floor;
  // --pinned: the floor's server, and the floor's and its server's time per put.
  Row floor_server;
  double floor_per_put_us = 0, floor_server_per_put_us = 0;
  std::string hwm;
};

Row Figures(const Sched& a, const Sched& b, double seconds, long long steps) {
  const double ns = double(b.on_cpu_ns - a.on_cpu_ns), wakes = double(b.wakes - a.wakes);
  Row r;
  r.wakes_per_s = wakes / seconds;
  r.per_step_us = steps > 0 ? ns / 1000 / double(steps) : 0;
  r.per_wake_us = wakes > 0 ? ns / 1000 / wakes : 0;
  r.cpu_pct = 100 * ns / 1e9 / seconds;
  return r;
}

bool FlyOnce(int seconds, bool plain, int pin_cpu, Counts& counts, Run* out) {
  counts.cells = 0;
  counts.writes = 0;
  counts.floor_puts = 0;
  xtest::XvfbServer server;
  const bool pinned = pin_cpu >= 0;
  std::unique_ptr<xtest::XvfbServer> floor_server;
  if (pinned) floor_server = std::make_unique<xtest::XvfbServer>();
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  screen.MapWindow(xtest::Rect{0, 150, 590, 600});
  screen.MovePointer(1700, 100);
  const std::string display = server.display();
  pid_t zaz = fixtures::Fork([&] { RunProgram(display, plain, counts); });
  const xtest::Frames& f = xtest::Frames::Saucer();
  pid_t floor = pinned ? fixtures::Fork([&] {
    bench::RunCellFloor(floor_server->display(), f.w, f.h, &counts.floor_puts);
  })
                       : fixtures::Fork([] { RunFloor(); });
  if (pinned)
    for (pid_t p : {zaz, server.pid(), floor, floor_server->pid()}) Pin(p, pin_cpu);

  // The flight is under way once cells come; a second later the start-up is well over.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (counts.cells == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool flying = counts.cells > 0;
  if (flying) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto t0 = std::chrono::steady_clock::now();
    const std::int64_t c0 = counts.cells;
    const std::int64_t p0 = counts.floor_puts;
    const pid_t fx = pinned ? floor_server->pid() : 0;
    const Sched z0 = ReadSched(zaz), x0 = ReadSched(server.pid()), f0 = ReadSched(floor);
    const Sched fx0 = pinned ? ReadSched(fx) : Sched{};
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Sched z1 = ReadSched(zaz), x1 = ReadSched(server.pid()), f1 = ReadSched(floor);
    const Sched fx1 = pinned ? ReadSched(fx) : Sched{};
    const std::int64_t c1 = counts.cells, p1 = counts.floor_puts;
    const auto t1 = std::chrono::steady_clock::now();
    out->hwm = ProcStatus(zaz, "VmHWM");
    out->seconds = std::chrono::duration<double>(t1 - t0).count();
    const long long steps = c1 - c0;
    out->steps_per_s = double(steps) / out->seconds;
    out->zaz = Figures(z0, z1, out->seconds, steps);
    out->server = Figures(x0, x1, out->seconds, steps);
    out->floor = Figures(f0, f1, out->seconds, steps);
    if (pinned && p1 > p0) {
      out->floor_server = Figures(fx0, fx1, out->seconds, steps);
      out->floor_per_put_us = double(f1.on_cpu_ns - f0.on_cpu_ns) / 1000 / double(p1 - p0);
      out->floor_server_per_put_us = double(fx1.on_cpu_ns - fx0.on_cpu_ns) / 1000 / double(p1 - p0);
    }
  }
  screen.MovePointer(1751, 100);
  if (!fixtures::WaitExit(zaz, 30'000)) fixtures::StopWithin(&zaz, SIGKILL);
  fixtures::StopWithin(&floor, SIGKILL);
  return flying;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRow(const char* name, const Row& r, bool steps) {
  if (steps)
    std::printf("  %-10s %8.1f %12.1f %14.1f %10.2f\n", name, r.wakes_per_s, r.per_step_us,
                r.per_wake_us, r.cpu_pct);
  else
    std::printf("  %-10s %8.1f %12s %14.1f %10.2f\n", name, r.wakes_per_s, "-", r.per_wake_us,
                r.cpu_pct);
}

void PrintRun(const char* title, double steps_per_s, const Run& r) {
  std::printf("%s: %.1f steps/s, zaz VmHWM %s\n", title, steps_per_s, r.hwm.c_str());
  std::printf("  %-10s %8s %12s %14s %10s\n", "", "wakes/s", "us per step", "us per wake-up",
              "CPU %");
  PrintRow("zaz", r.zaz, true);
  PrintRow("X server", r.server, true);
  PrintRow("floor", r.floor, false);
  std::printf(
      "  zaz + X server %.2f %% of one core; over the floor per step: zaz %+.1f us, X "
      "server %+.1f us\n",
      r.zaz.cpu_pct + r.server.cpu_pct, r.zaz.per_step_us - r.floor.per_wake_us,
      r.server.per_step_us - r.floor.per_wake_us);
  if (r.floor_per_put_us <= 0) return;
  const double zaz = r.zaz.per_step_us + r.server.per_step_us;
  const double floor = r.floor_per_put_us + r.floor_server_per_put_us;
  std::printf(
      "  pinned: zaz + its X server %.1f us a step (%.1f + %.1f); the floor + its X server %.1f "
      "us a put (%.1f + %.1f): %.2fx\n",
      zaz, r.zaz.per_step_us, r.server.per_step_us, floor, r.floor_per_put_us,
      r.floor_server_per_put_us, zaz / floor);
}

// The last CPU this process may use: where --pinned puts the four processes.
int LastCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  int last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) last = c;
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool plain = false;
  int pin_cpu = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0)
      plain = true;
    else if (std::strcmp(argv[i], "--pinned") == 0)
      pin_cpu = LastCpu();
    else
      args.emplace_back(argv[i]);
  }
  const int seconds = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 20;
  const int runs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;

  auto* counts = static_cast<Counts*>(
      mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (counts == MAP_FAILED) return 1;
  new (counts) Counts;

  std::printf("%d run(s) of %d s, writes through %s\n", runs, seconds,
              plain ? "the plain socket" : "MIT-SHM where the server has it");
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (!FlyOnce(seconds, plain, pin_cpu, *counts, &r)) {
      std::fprintf(stderr, "run %d: the flight did not start\n", i + 1);
      return 1;
    }
    char title[32];
    std::snprintf(title, sizeof title, "run %d", i + 1);
    PrintRun(title, r.steps_per_s, r);
    std::fflush(stdout);
    all.push_back(r);
  }
  auto med = [&](auto pick) {
    std::vector<double> v;
    for (const Run& r : all) v.push_back(pick(r));
    return Median(v);
  };
  auto med_row = [&](Row Run::*which) {
    Row m;
    m.wakes_per_s = med([&](const Run& r) { return (r.*which).wakes_per_s; });
    m.per_step_us = med([&](const Run& r) { return (r.*which).per_step_us; });
    m.per_wake_us = med([&](const Run& r) { return (r.*which).per_wake_us; });
    m.cpu_pct = med([&](const Run& r) { return (r.*which).cpu_pct; });
    return m;
  };
  Run m;
  m.zaz = med_row(&Run::zaz);
  m.server = med_row(&Run::server);
  m.floor = med_row(&Run::floor);
  m.floor_server = med_row(&Run::floor_server);
  m.floor_per_put_us = med([](const Run& r) { return r.floor_per_put_us; });
  m.floor_server_per_put_us = med([](const Run& r) { return r.floor_server_per_put_us; });
  m.hwm = all.back().hwm + " (last run)";
  PrintRun("median", med([](const Run& r) { return r.steps_per_s; }), m);
  return 0;
}
