// The program built on a patterned 1920 x 1080 simulated desktop, with the pace and the
// pauses off, for benchmarks that time legs or their parts.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "sprite/frame_loop.h"
#include "tools/harness/sim_run.h"

namespace bench {

struct Program {
  Program() : run(1920, 1080) {
    run.desk().FillPattern();
    run.desk().SetRecording(false);
    form = &run.BuildForm();
    sprite::Timing() = {false, false};
  }
  ~Program() { sprite::Timing() = {}; }
  harness::SimRun run;
  TForm1* form;
};

// Reports a benchmark whose every iteration flies `frames` steps as a time per step.
inline void PerStep(benchmark::State& state, std::int64_t frames) {
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["per_step_us"] =
      benchmark::Counter(double(state.iterations()) * double(frames) / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Flies the same leg once per iteration from (x, y) with that BackSize and Steps, and
// reports the time per frame drawn.
using MoveRoutine = void (TForm1::*)(TImageList*, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t);
inline void FlyLegs(benchmark::State& state, MoveRoutine leg, std::int32_t x, std::int32_t y,
                    std::int32_t back_size, std::int32_t steps, std::int64_t frames) {
  Program p;
  for (auto _ : state) {
    PosX = x;
    PosY = y;
    BackSize = back_size;
    (p.form->*leg)(p.form->PrismRight, PosX, PosY, steps, 0);
  }
  PerStep(state, frames);
}

}  // namespace bench
