// The cost of the upward and leftward legs on the simulated desktop, without pace and
// pauses: one step of each leg (a long leg timed and divided by its frames).
#include <benchmark/benchmark.h>

#include "bench/sim_program.h"

namespace {

using bench::PerStep;
using bench::Program;

// A climb of 1000 frames with the callers' set-up from top edge 1000: its box is the
// 77-column strip, about one row of it per step.
void BM_MoveUpStep(benchmark::State& state) {
  constexpr int kFrames = 1000;
  bench::FlyLegs(state, &TForm1::MoveUp, 500, 1000 + 65, 1000 + 65 + 35, kFrames + 65, kFrames);
}
BENCHMARK(BM_MoveUpStep)->Unit(benchmark::kMillisecond);

// A leftward leg of 1000 steps whose box is only its path (BackSize 0 grows to 999 x 65
// columns and rows), so the figure is the step itself.
void BM_MoveLeftStep(benchmark::State& state) {
  bench::FlyLegs(state, &TForm1::MoveLeft, 1500, 300, 0, 1000, 1000);
}
BENCHMARK(BM_MoveLeftStep)->Unit(benchmark::kMillisecond);

// The in-bounds leg with BackSize 1000: the step with the 1000 x 1000 box save and
// put-back spread over its 1000 steps.
void BM_MoveLeftStepWithFullBox(benchmark::State& state) {
  bench::FlyLegs(state, &TForm1::MoveLeft, 1500, 50, 1000, 1000, 1000);
}
BENCHMARK(BM_MoveLeftStepWithFullBox)->Unit(benchmark::kMillisecond);

}  // namespace
