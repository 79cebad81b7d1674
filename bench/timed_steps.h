// The port the step-period tools give the whole program: everything goes to the backend,
// and each written cell of the saucer is timed, by the leg's Delay. The pointer reads as
// home for the run, then as moved away, so the flight ends as a user would end it; at the
// end the periods are printed and the process exits (its static servers stopped).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/unit1.h"
#include "bench/forwarding_port.h"
#include "bench/process_figures.h"
#include "vcl/forms.h"

template <class Inner>
class TimedSteps : public ForwardingPort<Inner> {
  using ForwardingPort<Inner>::in_;

 public:
  TimedSteps(Inner& inner, std::int64_t end_after) : ForwardingPort<Inner>(inner) {
    end_at_ = in_.NowMicros() + end_after;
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
    const platform::CursorPoint p = in_.CursorPos();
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
    platform::Port::HoldThenSleep(not_before, ms);
  }
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const platform::FontRequest& font) override {
    platform::Port::DrawText(x, y, text, font);
  }
  [[noreturn]] void Halt(int status) override {
    periods_.Report();
    in_.Close();
    std::exit(status);
  }

 private:
  std::int64_t end_at_ = 0, last_cell_ = -1;
  int delay_ = 0;
  std::optional<platform::CursorPoint> home_;
  bench::StepPeriods periods_;
};

// The whole program on `desk` behind a timed port, for `seconds`: Halt ends the process from
// inside the program. Without a desktop, `error` and status 1.
template <class Inner>
int RunTimed(Inner* desk, const std::string& error, int seconds) {
  if (!desk) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  static TimedSteps<Inner> timed(*desk, std::int64_t{seconds} * 1'000'000);
  platform::Install(&timed);
  CreateApplication();
  ProgramMain();
}
