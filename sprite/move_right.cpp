// The rightward leg: one pixel to the right per step, the box saved at the saucer's
// starting place and reaching BackSize pixels right and down from its top-left corner.
#include <algorithm>

#include "sprite/frame_loop.h"

void TForm1::MoveRight(TImageList* Frames, std::int32_t, std::int32_t, std::int32_t Steps,
                       std::int32_t Delay) {
  const std::int64_t x0 = PosX, y0 = PosY, B = std::max(BackSize, 0);
  const std::int64_t w = Frames->Width(), h = Frames->Height();
  const std::int64_t frames = std::max(Steps, 0);

  sprite::LegPlan plan;
  plan.frames = frames;
  plan.steps = Steps;
  plan.delay = Delay;
  // The box is B x B; a leg that would draw beyond it, or take a key sample beyond it,
  // gets it grown to the right and down just as far as it needs.
  plan.box = sprite::Box(x0, y0, x0 + std::max(B, frames - 1 + w), y0 + std::max(B, h));
  plan.cell = [=](std::int64_t s, std::int64_t& left, std::int64_t& top) {
    left = x0 + s;
    top = y0;
  };
  // The saved pixel at the frame pixel's own screen position.
  plan.key = [=](std::int64_t s, std::int64_t box_left, std::int64_t box_top) {
    return sprite::KeySample{x0 + s - box_left, 1, y0 - box_top};
  };
  plan.update = [Steps](std::int64_t) { PosX = std::int32_t(std::int64_t{PosX} + Steps); };
  sprite::RunLeg(*this, Frames, plan);
}
