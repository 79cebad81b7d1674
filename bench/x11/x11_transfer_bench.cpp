// The X work of the saucer under a private Xvfb: one step (frame extraction, key fill, the
// cell put and its flush) and a leg's box saved and put back, with MIT-SHM and without.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "assets/prism_right.h"
#include "platform/x11/x11_desktop.h"
#include "sprite/frame_loop.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (Button3, None, Bool) collide with names of the program.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

struct Server {
  xtest::XvfbServer xvfb{"1920x1080x24"};
  std::unique_ptr<xtest::Screen> screen;
  std::unique_ptr<platform::x11::Desktop> shm, plain, fixed;
  Server() {
    screen = std::make_unique<xtest::Screen>(xvfb.display());
    screen->PaintRoot();
    screen->MapWindow(xtest::Rect{0, 150, 590, 600});
    std::string error;
    shm = platform::x11::Desktop::Open(xvfb.display(), {true}, &error);
    plain = platform::x11::Desktop::Open(xvfb.display(), {false}, &error);
    // The root path for good: no watch of the compositor, nothing kept for a change of path.
    fixed = platform::x11::Desktop::Open(xvfb.display(), {true, false}, &error);
  }
  ~Server() {
    shm.reset();
    plain.reset();
    fixed.reset();
    screen.reset();
  }
  platform::x11::Desktop& Desk(bool with_shm) { return with_shm ? *shm : *plain; }
};

Server& TheServer() {
  static Server server;
  return server;
}

void BM_Step(benchmark::State& state) {
  auto& desk = TheServer().Desk(state.range(0) != 0);
  // 0: back to back; 1: each step waits for the server to draw it (counted); 2: paced as
  // in a flight, the server idle before each step (its drawing not counted).
  const int mode = int(state.range(1));
  const bool sync = mode == 1;
  TImageList frames(nullptr);
  LoadPrismRight(frames);
  TBitmap back;
  back.SetSize(1000, 1000);
  desk.ReadScreen(0, 50, 1000, 1000, back.ScanLine(0), 1000);
  std::int64_t s = 0;
  for (auto _ : state) {
    TBitmap frame;
    frames.GetBitmap(int(s % 5), &frame);
    const std::int64_t column = s % 900;
    sprite::KeyFill(frame, back, sprite::KeySample{.column = column, .direction = 1, .row = 500});
    desk.WriteScreen(std::int32_t(column), 550, 77, 65, frame.ScanLine(0), 77);
    // With the round trip, the server's own drawing of the cell is counted too.
    if (sync) XSync(desk.display(), False);
    if (mode == 2) {
      state.PauseTiming();
      XSync(desk.display(), False);
      state.ResumeTiming();
    }
    ++s;
  }
  const char* modes[] = {"back to back", "synced", "paced"};
  state.SetLabel(std::string(state.range(0) ? "shm, " : "plain, ") + modes[mode]);
}
BENCHMARK(BM_Step)->Args({1, 0})->Args({1, 1})->Args({1, 2})->Args({0, 2})->Unit(
    benchmark::kMicrosecond);

void BM_BoxSaveRestore(benchmark::State& state) {
  auto& desk = TheServer().Desk(state.range(0) != 0);
  const int side = int(state.range(1));
  std::vector<platform::Pixel> box(std::size_t(side) * side);
  for (auto _ : state) {
    desk.ReadScreen(0, 50, side, side, box.data(), side);
    desk.WriteScreen(0, 50, side, side, box.data(), side);
  }
  // A write through plain PutImage is only flushed; wait for the server once at the end.
  XSync(desk.display(), False);
  state.SetLabel(state.range(0) ? "shm" : "plain");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * side * side * 4 * 2);
}
BENCHMARK(BM_BoxSaveRestore)
    ->Args({1, 1000})
    ->Args({0, 1000})
    ->Args({1, 77})
    ->Unit(benchmark::kMillisecond);

// A leg's end as it is, a 1000 x 1000 box put back (the windows under it asked to repaint),
// against the same write with one pixel other than read (nothing asked), each waited for
// until the server has done it; `requests` counts what the expose adds.
void BM_PutBack(benchmark::State& state) {
  auto& desk = TheServer().Desk(true);
  const bool back = state.range(0) != 0;
  constexpr int kSide = 1000;
  std::vector<platform::Pixel> box(std::size_t(kSide) * kSide);
  std::int64_t requests = 0;
  for (auto _ : state) {
    desk.ReadScreen(0, 50, kSide, kSide, box.data(), kSide);
    if (!back) box[0] ^= 1;
    const unsigned long before = XNextRequest(desk.display());
    desk.WriteScreen(0, 50, kSide, kSide, box.data(), kSide);
    requests += std::int64_t(XNextRequest(desk.display()) - before);
    XSync(desk.display(), False);
    if (!back) {
      box[0] ^= 1;
      desk.WriteScreen(0, 50, kSide, kSide, box.data(), kSide);
    }
  }
  state.SetLabel(back ? "put back: expose" : "not put back");
  state.counters["requests"] = benchmark::Counter(double(requests) / double(state.iterations()));
}
BENCHMARK(BM_PutBack)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A leg's box read and put back where a change of path can come (the box kept, its marks
// taken) against the root path for good, where nothing is kept.
void BM_BoxWatched(benchmark::State& state) {
  auto& server = TheServer();
  auto& desk = state.range(0) ? server.Desk(true) : *server.fixed;
  constexpr int kSide = 1000;
  std::vector<platform::Pixel> box(std::size_t(kSide) * kSide);
  for (auto _ : state) {
    desk.ReadScreen(0, 50, kSide, kSide, box.data(), kSide);
    desk.WriteScreen(0, 50, kSide, kSide, box.data(), kSide);
    XSync(desk.display(), False);
  }
  state.SetLabel(state.range(0) ? "watched" : "root path for good");
}
BENCHMARK(BM_BoxWatched)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// At a change of compositor: each window under a 1000 x 1000 area cleared there and the
// screen's expose, among `n` mapped windows (one round trip for each level of windows).
void BM_RepaintEach(benchmark::State& state) {
  auto& server = TheServer();
  Display* d = server.screen->display();
  std::vector<Window> windows;
  for (int i = 0; i < int(state.range(0)); ++i) {
    XSetWindowAttributes set{};
    set.background_pixel = 0x304080u + unsigned(i);
    windows.push_back(XCreateWindow(d, DefaultRootWindow(d), 40 * (i % 20), 30 * (i / 20), 300, 200,
                                    0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                    &set));
    XMapWindow(d, windows.back());
  }
  XSync(d, False);
  platform::x11::LiveRoot live(d, DefaultRootWindow(d), 1920, 1080);
  for (auto _ : state) {
    live.RepaintEach(platform::ScreenRect{0, 50, 1000, 1050});
    XSync(d, False);
  }
  for (Window w : windows) XDestroyWindow(d, w);
  XSync(d, False);
  state.SetLabel(std::to_string(state.range(0) + 1) + " windows");
}
BENCHMARK(BM_RepaintEach)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
