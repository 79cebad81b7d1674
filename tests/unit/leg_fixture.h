// A program built on a patterned simulated screen, ready to fly single legs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sprite/frame_loop.h"
#include "tools/harness/sim_run.h"

// A screen rectangle as test messages show it, so that rectangles compare as text.
inline std::string RectText(const platform::ScreenRect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
  return text;
}

// The legs' pace off while it lives, then the timing put back as it was: tests that fly long
// legs or whole modes on the virtual clock need no minimum step.
class PaceOff {
 public:
  PaceOff() { sprite::Timing().pace = false; }
  ~PaceOff() { sprite::Timing() = saved_; }
  PaceOff(const PaceOff&) = delete;
  PaceOff& operator=(const PaceOff&) = delete;

 private:
  const sprite::LegTiming saved_ = sprite::Timing();
};

class LegTest : public ::testing::Test {
 protected:
  explicit LegTest(int width = 1920, int height = 1080) : run_(width, height) {
    run_.desk().FillPattern();
    form_ = &run_.BuildForm();
    before_ = desk().Pixels();
    desk().record() = platform::sim::Record{};
  }

  platform::sim::SimDesktop& desk() { return run_.desk(); }
  TForm1& form() { return *form_; }
  TImageList* frames() { return form_->PrismRight; }

  // The frame pixel (x, y) of frame k as the leg must draw it over `background`.
  TColor Expected(int k, int x, int y, TColor background) const {
    return form_->PrismRight->FrameOpaque(k, x, y) ? form_->PrismRight->FrameColour(k, x, y)
                                                   : background;
  }

  // Screen positions where the screen now differs from how the fixture found it.
  int Changed() {
    int n = 0;
    const auto& now = run_.desk().Pixels();
    for (std::size_t i = 0; i < now.size(); ++i) n += now[i] != before_[i];
    return n;
  }

  // The screen pixel (x, y) as the fixture found it; black off the screen, as it reads.
  platform::Pixel Before(std::int64_t x, std::int64_t y) {
    const std::int64_t W = desk().ScreenWidth(), H = desk().ScreenHeight();
    if (x < 0 || y < 0 || x >= W || y >= H) return 0;
    return before_[std::size_t(y * W + x)];
  }

  // Every screen write from now on, with the written area as the screen showed it right
  // after: cheaper than a whole screen per write, so long legs can be checked frame by frame.
  struct Shot {
    platform::ScreenRect rect;            // as asked for
    std::vector<platform::Pixel> pixels;  // its pixels, row-major; kOffScreen off the screen
    platform::Pixel At(std::int64_t x, std::int64_t y) const {  // screen coordinates
      return pixels[std::size_t((y - rect.top) * rect.Width() + (x - rect.left))];
    }
  };
  static constexpr platform::Pixel kOffScreen = 0xFF000000;
  void KeepShots() {
    desk().on_write = [this](const platform::ScreenRect& r) {
      Shot shot{r, {}};
      shot.pixels.reserve(std::size_t(r.Width() * r.Height()));
      const std::int64_t W = desk().ScreenWidth(), H = desk().ScreenHeight();
      for (std::int64_t y = r.top; y < r.bottom; ++y)
        for (std::int64_t x = r.left; x < r.right; ++x)
          shot.pixels.push_back(x < 0 || y < 0 || x >= W || y >= H ? kOffScreen
                                                                   : desk().At(int(x), int(y)));
      shots_.push_back(std::move(shot));
    };
  }

  harness::SimRun run_;
  TForm1* form_ = nullptr;
  std::vector<platform::Pixel> before_;
  std::vector<Shot> shots_;
};
