// The upward leg: one row up per step. The caller has already moved PosY to the first row
// below the saucer's cell and set BackSize to PosY + 35, so the box is a strip of the
// screen above that row, and the key sample is found through a fixed row offset of 30,
// which lands behind the frame pixel for exactly those values.
#include <algorithm>

#include "app/design.h"
#include "sprite/frame_loop.h"

void TForm1::MoveUp(TImageList* Frames, std::int32_t, std::int32_t, std::int32_t Steps,
                    std::int32_t Delay) {
  const std::int64_t x0 = PosX, y0 = PosY, B = std::max(BackSize, 0);
  const std::int64_t w = Frames->Width(), h = Frames->Height();
  // The loop ends when the steps done reach Steps less the frame's height (65). With Steps
  // of 65 or less that would take some four thousand million steps, so such a leg draws
  // nothing at all.
  const std::int64_t frames = std::max<std::int64_t>(std::int64_t{Steps} - design::kFrameHeight, 0);
  // The screen row that frame row 0 of step s takes its key sample from: BackBuffer row
  // y0 - s + y - 30, and BackBuffer row r holds screen row y0 - B + r.
  const std::int64_t key_top = 2 * y0 - B - 30;

  sprite::LegPlan plan;
  plan.frames = frames;
  plan.steps = Steps;  // s never reaches it, so every frame is followed by a pause
  plan.delay = Delay;
  if (frames > 0) {
    // B rows above y0, as wide as the saucer (the rest of BackBuffer's B columns is never
    // used): the rows below the starting cell are neither saved nor put back. A box
    // narrower than the saucer, or one that the cells or the key samples leave, grows
    // just as far as they reach.
    plan.box = sprite::Box(x0, y0 - B, x0 + w, y0)
                   .Union(sprite::Box(x0, y0 - (frames - 1) - h, x0 + w, y0))
                   .Union(sprite::Box(x0, key_top - (frames - 1), x0 + w, key_top + h));
  } else {
    plan.box = sprite::Box(x0, y0, x0, y0);
  }
  plan.cell = [=](std::int64_t s, std::int64_t& left, std::int64_t& top) {
    left = x0;
    top = y0 - s - h;
  };
  plan.key = [=](std::int64_t s, std::int64_t box_left, std::int64_t box_top) {
    return sprite::KeySample{x0 - box_left, 1, key_top - s - box_top};
  };
  // PosY becomes a top edge again: one row above the last frame's top edge.
  plan.update = [](std::int64_t drawn) {
    PosY = std::int32_t(std::int64_t{PosY} - drawn - design::kFrameHeight);
  };
  plan.update_first = false;
  sprite::RunLeg(*this, Frames, plan);
}
