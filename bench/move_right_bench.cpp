// The cost of a rightward leg's parts on the simulated desktop, without pace and pauses:
// one step (frame extraction, key fill, cell copy) and a 1000 x 1000 box saved and put back.
#include <benchmark/benchmark.h>

#include "bench/sim_program.h"

namespace {

using bench::Program;

// A leg of 1000 steps whose box is no wider than the path it flies, so the box copies
// add only about two rows of pixels per step; the time is reported per step.
void BM_MoveRightStep(benchmark::State& state) {
  bench::FlyLegs(state, &TForm1::MoveRight, 100, 300, 0, 1000, 1000);
}
BENCHMARK(BM_MoveRightStep)->Unit(benchmark::kMillisecond);

// The parts of one step on their own.
void BM_StepParts(benchmark::State& state) {
  Program p;
  TBitmap back;
  back.SetSize(1000, 1000);
  HDC dc = GetDC(0);
  p.form->ScreenCanvas->SetHandle(dc);
  int k = 0;
  for (auto _ : state) {
    TBitmap frame;
    p.form->PrismRight->GetBitmap(k, &frame);
    sprite::KeyFill(frame, back, sprite::KeySample{.column = 200, .direction = 1, .row = 100});
    p.form->ScreenCanvas->CopyRect(Rect(500, 500, 577, 565), frame.Canvas(), Rect(0, 0, 77, 65));
    k = (k + 1) % 5;
  }
  ReleaseDC(0, dc);
}
BENCHMARK(BM_StepParts)->Unit(benchmark::kMicrosecond);

void BM_BoxSaveAndPutBack(benchmark::State& state) {
  Program p;
  HDC dc = GetDC(0);
  p.form->ScreenCanvas->SetHandle(dc);
  for (auto _ : state) {
    TBitmap back;
    back.SetSize(1000, 1000);
    back.Canvas()->CopyRect(Rect(0, 0, 1000, 1000), p.form->ScreenCanvas,
                            Rect(300, 50, 1300, 1050));
    p.form->ScreenCanvas->CopyRect(Rect(300, 50, 1300, 1050), back.Canvas(),
                                   Rect(0, 0, 1000, 1000));
  }
  ReleaseDC(0, dc);
}
BENCHMARK(BM_BoxSaveAndPutBack)->Unit(benchmark::kMicrosecond);

}  // namespace
