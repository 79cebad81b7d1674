// The hover: the saucer spins in place, its box saved at its cell and reaching BackSize
// pixels right and down.
#include <algorithm>

#include "sprite/frame_loop.h"

void TForm1::MoveStop(TImageList* Frames, std::int32_t, std::int32_t, std::int32_t Steps,
                      std::int32_t Delay) {
  const std::int64_t x0 = PosX, y0 = PosY, B = std::max(BackSize, 0);
  const std::int64_t w = Frames->Width(), h = Frames->Height();

  sprite::LegPlan plan;
  plan.frames = std::max(Steps, 0);
  plan.steps = Steps;
  plan.delay = Delay;
  // A box smaller than the saucer (a hover after a climb near the top) grows to hold it.
  plan.box = sprite::Box(x0, y0, x0 + std::max(B, w), y0 + std::max(B, h));
  plan.cell = [=](std::int64_t, std::int64_t& left, std::int64_t& top) {
    left = x0;
    top = y0;
  };
  plan.key = [=](std::int64_t, std::int64_t box_left, std::int64_t box_top) {
    return sprite::KeySample{x0 - box_left, 1, y0 - box_top};
  };
  sprite::RunLeg(*this, Frames, plan);
}
