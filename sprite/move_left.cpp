// The leftward leg: one pixel to the left per step. The box is the BackSize columns left
// of the saucer's starting cell; the cell itself is neither saved nor put back. At the
// first step the box is mirrored into MirrorBuffer, whose column j shows the screen column
// j pixels left of the starting left edge, and the key samples come from there.
#include <algorithm>
#include <memory>

#include "sprite/frame_loop.h"

namespace sprite {

void MirrorPass(TBitmap& MirrorBuffer, const TBitmap& BackBuffer, std::int64_t origin) {
  const std::int64_t mw = MirrorBuffer.Width(), bw = BackBuffer.Width();
  const int rows = std::min(MirrorBuffer.Height(), BackBuffer.Height());
  // Mirror columns i0 .. i1 - 1 have a source column inside BackBuffer; the rest are black.
  const std::int64_t i0 = std::clamp<std::int64_t>(origin - (bw - 1), 0, mw);
  const std::int64_t i1 = std::clamp<std::int64_t>(origin + 1, i0, mw);
  for (int r = 0; r < rows; ++r) {
    std::uint32_t* dst = MirrorBuffer.ScanLine(r);
    const std::uint32_t* src = BackBuffer.ScanLine(r);
    std::fill(dst, dst + i0, clBlack);
    if (i1 > i0) std::reverse_copy(src + (origin - (i1 - 1)), src + (origin - i0) + 1, dst + i0);
    std::fill(dst + i1, dst + mw, clBlack);
  }
  for (int r = rows; r < MirrorBuffer.Height(); ++r) {
    std::uint32_t* dst = MirrorBuffer.ScanLine(r);
    std::fill(dst, dst + mw, clBlack);
  }
}

}  // namespace sprite

void TForm1::MoveLeft(TImageList* Frames, std::int32_t, std::int32_t, std::int32_t Steps,
                      std::int32_t Delay) {
  if (ExitRequested) HaltProgram();
  const std::int64_t x0 = PosX, y0 = PosY, B = std::max(BackSize, 0);
  const std::int64_t w = Frames->Width(), h = Frames->Height();
  const std::int64_t frames = std::max(Steps, 0);
  // The farthest MirrorBuffer column a key sample reads: x while s <= w, s - x after.
  const std::int64_t reach = frames > 0 ? std::max(frames - 1, w - 1) : 0;

  auto MirrorBuffer = std::make_unique<TBitmap>();
  // The first MirrorBuffer column the bitmap holds (0 unless the box's right edge lies
  // right of the screen, whose columns would all be black).
  std::int64_t first = 0;

  sprite::LegPlan plan;
  plan.frames = frames;
  plan.steps = Steps;
  plan.delay = Delay;
  // B columns left of the starting cell and B rows down from its top edge. A leg whose
  // frames or key samples reach beyond them (Steps beyond B, a box smaller than the
  // saucer) gets it grown to the left and down just as far as they need.
  if (frames > 0)
    plan.box = {x0 - std::max(B, reach), y0, x0, y0 + std::max(B, h)};
  else
    plan.box = {x0, y0, x0, y0};
  plan.cell = [=](std::int64_t s, std::int64_t& left, std::int64_t& top) {
    left = x0 - s;
    top = y0;
  };
  plan.after_save = [&, x0, B, reach](const TBitmap& BackBuffer, std::int64_t box_left,
                                      std::int64_t) {
    // MirrorBuffer column j shows screen column x0 - j, and BackBuffer column c screen
    // column box_left + c. Only the rows and columns that lie on the screen are held;
    // the rest would be black. Column 0 stays black: it has no saved column.
    const std::int64_t held_right = box_left + BackBuffer.Width();
    first = std::max<std::int64_t>(0, x0 - held_right + 1);
    if (first == 1) first = 0;
    const std::int64_t last = std::min(std::max(B, reach + 1), x0 - box_left + 1);
    MirrorBuffer->SetSize(int(std::max<std::int64_t>(last - first, 0)), BackBuffer.Height());
    sprite::MirrorPass(*MirrorBuffer, BackBuffer, x0 - box_left - first);
  };
  plan.key = [&, y0, w](std::int64_t s, const TBitmap&, std::int64_t, std::int64_t box_top) {
    // Behind the frame pixel once the saucer has moved more than a frame width; before
    // that, the column x pixels left of the starting edge: a mirrored background.
    if (s > w) return sprite::KeySample{MirrorBuffer.get(), s - first, -1, y0 - box_top};
    return sprite::KeySample{MirrorBuffer.get(), -first, 1, y0 - box_top};
  };
  plan.update = [](std::int64_t drawn) { PosX = std::int32_t(std::int64_t{PosX} - drawn); };
  plan.update_first = true;
  sprite::RunLeg(*this, Frames, plan);
}
