#include "sprite/frame_loop.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "vcl/winapi.h"

namespace sprite {

namespace {
LegTiming timing;
LegStats last_leg;

std::int64_t Clamp32(std::int64_t v) {
  // Far enough off every screen that clamping cannot bring anything onto one.
  constexpr std::int64_t kFar = std::int64_t{1} << 30;
  return std::clamp(v, -kFar, kFar);
}

// The white pixels of a run of frame pixels take the background beside them. Frame and
// buffer never overlap, which lets the compiler fill many pixels at once.
// Built for AVX2 as well where the processor has it, chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void FillRun(std::uint32_t* __restrict px,
                                                               const std::uint32_t* __restrict back,
                                                               int n) {
  for (int x = 0; x < n; ++x) {
    // Both loaded every time: a load only on white would keep the loop from vectorising.
    const std::uint32_t p = px[x], b = back[x];
    px[x] = p == clWhite ? b : p;
  }
}

// The same with the background read right to left, from `back` downwards.
__attribute__((target_clones("avx2", "default"))) void FillRunReversed(
    std::uint32_t* __restrict px, const std::uint32_t* __restrict back, int n) {
  for (int x = 0; x < n; ++x) {
    const std::uint32_t p = px[x], b = back[-x];
    px[x] = p == clWhite ? b : p;
  }
}

// Step s: its frame, already taken from the strip, key-filled from the box saved at `held`
// and drawn at its cell.
void DrawStep(const LegPlan& plan, std::int64_t s, const platform::ScreenRect& held,
              const TBitmap& BackBuffer, TBitmap& Frame, TCanvas* ScreenCanvas) {
  const int w = Frame.Width(), h = Frame.Height();
  std::int64_t left = 0, top = 0;
  plan.cell(s, left, top);
  KeyFill(Frame, BackBuffer, plan.key(s, held.left, held.top));
  ScreenCanvas->CopyRect(ToRect(Box(left, top, left + w, top + h)), Frame.Canvas(),
                         Rect(0, 0, w, h));
  ++last_leg.frames;
}

// The step is held to its minimum, then comes the pause (only a step with another after it
// pauses); both in one wait.
void WaitAfterStep(bool pause_follows, std::int32_t delay, std::int64_t started) {
  const std::int64_t step_end = started + kMinimumStepMs * 1000;
  const auto pause = std::uint32_t(std::max(delay, 0));
  if (pause_follows) {
    ++last_leg.pauses;
    if (timing.pace && timing.pauses)
      vcl::HoldThenSleep(step_end, pause);
    else if (timing.pauses)
      Sleep(pause);
    else if (timing.pace)
      vcl::WaitUntil(step_end);
  } else if (timing.pace) {
    vcl::WaitUntil(step_end);
  }
}

}  // namespace

LegTiming& Timing() { return timing; }
const LegStats& LastLeg() { return last_leg; }

platform::ScreenRect Box(std::int64_t left, std::int64_t top, std::int64_t right,
                         std::int64_t bottom) {
  return platform::ScreenRect{std::int32_t(Clamp32(left)), std::int32_t(Clamp32(top)),
                              std::int32_t(Clamp32(right)), std::int32_t(Clamp32(bottom))};
}

TRect ToRect(const platform::ScreenRect& r) { return Rect(r.left, r.top, r.right, r.bottom); }

void KeyFill(TBitmap& Frame, const TBitmap& Buffer, const KeySample& sample) {
  const int w = Frame.Width(), h = Frame.Height();
  const std::int64_t bw = Buffer.Width(), bh = Buffer.Height();
  // The frame columns whose sample column lies inside the buffer.
  std::int64_t x0 = 0, x1 = w;
  if (sample.direction > 0) {
    x0 = std::max<std::int64_t>(0, -sample.column);
    x1 = std::min<std::int64_t>(w, bw - sample.column);
  } else {
    x0 = std::max<std::int64_t>(0, sample.column - (bw - 1));
    x1 = std::min<std::int64_t>(w, sample.column + 1);
  }
  for (int y = 0; y < h; ++y) {
    std::uint32_t* px = Frame.ScanLine(y);
    const std::int64_t r = sample.row + y;
    const bool row_in = r >= 0 && r < bh;
    const std::uint32_t* back = row_in ? Buffer.ScanLine(int(r)) : nullptr;
    std::int64_t a = row_in ? std::min<std::int64_t>(x0, w) : w;
    const std::int64_t b = row_in ? std::max(x1, a) : w;
    // No saved background for these: black.
    for (std::int64_t x = 0; x < a; ++x)
      if (px[x] == clWhite) px[x] = clBlack;
    if (b > a) {
      if (sample.direction > 0)
        FillRun(px + a, back + sample.column + a, int(b - a));
      else
        FillRunReversed(px + a, back + sample.column - a, int(b - a));
    }
    for (std::int64_t x = b; x < w; ++x)
      if (px[x] == clWhite) px[x] = clBlack;
  }
}

void RunLeg(TForm1& form, TImageList* Frames, const LegPlan& plan) {
  if (ExitRequested) form.HaltProgram();
  last_leg = LegStats{};
  FirstFrame = 0;
  std::int32_t k = FirstFrame;
  LastFrame = Frames->Count() - 1;

  HDC ScreenDC = GetDC(0);
  TCanvas* ScreenCanvas = form.ScreenCanvas;
  ScreenCanvas->SetHandle(ScreenDC);

  // Only the part of the box on the screen is held: the rest would read as black and
  // could not be written back.
  const platform::ScreenRect screen{0, 0, GetSystemMetrics(SM_CXSCREEN),
                                    GetSystemMetrics(SM_CYSCREEN)};
  const platform::ScreenRect held = screen.Clip(plan.box);
  auto BackBuffer = std::make_unique<TBitmap>();
  // Not blackened first: the read at the first step fills every pixel of it.
  BackBuffer->SetSizeUnfilled(int(held.Width()), int(held.Height()));
  const TRect BoxRect = ToRect(held);
  const TRect BufferRect = Rect(0, 0, BackBuffer->Width(), BackBuffer->Height());

  std::int64_t s = 0;
  bool interrupted = false;
  // Made once a leg and filled anew from the frame strip at every step, so that a step
  // allocates nothing.
  auto FrameBitmap = std::make_unique<TBitmap>();
  while (s < plan.frames) {
    const std::int64_t started = vcl::NowMicros();
    if (s == 0) {
      // The only read of the screen in a leg, before its first frame is drawn.
      BackBuffer->Canvas()->CopyRect(BufferRect, ScreenCanvas, BoxRect);
    }
    Frames->GetBitmap(k, FrameBitmap.get());
    DrawStep(plan, s, held, *BackBuffer, *FrameBitmap, ScreenCanvas);

    if (++k > LastFrame) k = FirstFrame;
    ++s;
    WaitAfterStep(s < plan.steps, plan.delay, started);
    if (Application->InterruptPending()) {
      // Asked to stop: the leg ends here through its normal end, so the box goes back.
      interrupted = true;
      break;
    }
  }

  if (plan.update_first && plan.update) plan.update(s);
  // A leg that drew no frame saved no box, so it has none to put back.
  if (s > 0) ScreenCanvas->CopyRect(BoxRect, BackBuffer->Canvas(), BufferRect);
  if (!plan.update_first && plan.update) plan.update(s);
  BackBuffer.reset();
  // The canvas lets go of the handle before it is given back, so nothing can draw through it.
  ScreenCanvas->SetHandle(nullptr);
  ReleaseDC(0, ScreenDC);
  if (interrupted) form.HaltProgram();
}

}  // namespace sprite
