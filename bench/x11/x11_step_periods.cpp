// The pace of a real flight: the whole program (wander mode) on a private Xvfb, through a
// port that passes everything to the X11 backend and notes when each cell reaches the
// screen. Prints the period between consecutive steps of a leg, by the leg's Delay and
// overall (p50, p99, max). The cursor reads as home for N seconds (default 30), then as
// moved away, so the flight ends as a user would end it.
//   usage: x11_step_periods [seconds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/unit1.h"
#include "bench/process_figures.h"
#include "bench/x11/forwarding_port.h"
#include "platform/x11/x11_desktop.h"
#include "tests/x11/x11_fixture.h"

namespace {

class Timed : public ForwardingPort {
 public:
  Timed(platform::x11::Desktop& inner, std::int64_t end_after) : ForwardingPort(inner) {
    start_ = in_.NowMicros();
    end_at_ = start_ + end_after;
  }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, platform::Pixel* dst,
                  std::int64_t stride) override {
    last_cell_ = -1;  // a box saved: a new leg
    in_.ReadScreen(x, y, w, h, dst, stride);
  }
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const platform::Pixel* src,
                   std::int64_t stride) override {
    in_.WriteScreen(x, y, w, h, src, stride);
    const std::int64_t now = in_.NowMicros();
    if (w != 77 || h != 65) {
      last_cell_ = -1;  // a box put back: the leg is over
      return;
    }
    if (last_cell_ >= 0) periods_.Add(delay_, now - last_cell_);
    last_cell_ = now;
    delay_ = 0;
  }
  platform::CursorPoint CursorPos() override {
    platform::CursorPoint p = in_.CursorPos();
    if (!home_) home_ = p;
    if (in_.NowMicros() >= end_at_) return {home_->x + 100, home_->y};
    return *home_;
  }
  void Sleep(std::uint32_t ms) override {
    delay_ = int(ms);
    in_.Sleep(ms);
  }
  // The pace and the pause as two calls, so that Sleep above sees each pause; the banner
  // through this port's own reads and writes.
  void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) override {
    Port::HoldThenSleep(not_before, ms);
  }
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const platform::FontRequest& font) override {
    Port::DrawText(x, y, text, font);
  }
  [[noreturn]] void Halt(int status) override {
    periods_.Report();
    in_.Close();
    std::exit(status);
  }

 private:
  std::int64_t start_ = 0, end_at_ = 0, last_cell_ = -1;
  int delay_ = 0;
  std::optional<platform::CursorPoint> home_;
  bench::StepPeriods periods_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  static xtest::XvfbServer server;
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  screen.MapWindow(xtest::Rect{0, 150, 590, 600});
  std::string error;
  auto desk = platform::x11::Desktop::Open(server.display(), {}, &error);
  if (!desk) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  static Timed timed(*desk, std::int64_t{seconds} * 1'000'000);
  platform::Install(&timed);
  CreateApplication();
  ProgramMain();
}
