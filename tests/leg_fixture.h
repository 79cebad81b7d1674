// A program built on a patterned simulated screen, ready to fly single legs.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sprite/frame_loop.h"
#include "tools/harness/sim_run.h"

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

  harness::SimRun run_;
  TForm1* form_ = nullptr;
  std::vector<platform::Pixel> before_;
};
