// The leftward leg: one pixel to the left per step. The box is the BackSize columns left
// of the saucer's starting cell; the cell itself is neither saved nor put back. The key
// samples see the box mirrored left to right: mirror column j is the screen column j
// pixels left of the starting left edge (column 0, which has no saved column, is black).
// They read the saved box right to left for that, so no mirrored copy of it is made.
#include <algorithm>

#include "sprite/frame_loop.h"

void TForm1::MoveLeft(TImageList* Frames, std::int32_t, std::int32_t, std::int32_t Steps,
                      std::int32_t Delay) {
  const std::int64_t x0 = PosX, y0 = PosY, B = std::max(BackSize, 0);
  const std::int64_t w = Frames->Width(), h = Frames->Height();
  const std::int64_t frames = std::max(Steps, 0);
  // The farthest mirror column a key sample reads: x while s <= w, s - x after.
  const std::int64_t reach = frames > 0 ? std::max(frames - 1, w - 1) : 0;

  sprite::LegPlan plan;
  plan.frames = frames;
  plan.steps = Steps;
  plan.delay = Delay;
  // B columns left of the starting cell and B rows down from its top edge. A leg whose
  // frames or key samples reach beyond them (Steps beyond B, a box smaller than the
  // saucer) gets it grown to the left and down just as far as they need.
  if (frames > 0)
    plan.box = sprite::Box(x0 - std::max(B, reach), y0, x0, y0 + std::max(B, h));
  else
    plan.box = sprite::Box(x0, y0, x0, y0);
  plan.cell = [=](std::int64_t s, std::int64_t& left, std::int64_t& top) {
    left = x0 - s;
    top = y0;
  };
  plan.key = [=](std::int64_t s, std::int64_t box_left, std::int64_t box_top) {
    // Mirror column j is BackBuffer column x0 - box_left - j; the column of the starting
    // edge itself, and every column off the screen, lie outside BackBuffer and read black.
    const std::int64_t edge = x0 - box_left;
    // Behind the frame pixel once the saucer has moved more than a frame width: mirror
    // column s - x. Before that, mirror column x: the background mirrored.
    if (s > w) return sprite::KeySample{edge - s, 1, y0 - box_top};
    return sprite::KeySample{edge, -1, y0 - box_top};
  };
  plan.update = [](std::int64_t drawn) { PosX = std::int32_t(std::int64_t{PosX} - drawn); };
  plan.update_first = true;
  sprite::RunLeg(*this, Frames, plan);
}
