// Chase mode: 25 cycles, each a cursor sample, a climb to the cursor's height when it is
// above the saucer, and a horizontal leg until the cursor is within reach, or a hover.
#include "app/design.h"
#include "app/unit1.h"
#include "modes/flight_observer.h"
#include "vcl/winapi.h"

namespace {

void Report(const char* leg, std::int32_t Steps, std::int32_t Delay) {
  if (modes::Observer) modes::Observer->Leg({leg, PosX, PosY, Steps, BackSize, Delay});
}

}  // namespace

void TForm1::Button3Click(TObject*) {
  SetWindowState(wsMinimized);
  BackSize = design::kBackSize;

  for (int Cycle = 0; Cycle < 25; ++Cycle) {
    GetCursorPos(&CursorSample);
    const std::int32_t Delay = RandomBelow(5);
    // Worked out in 64 bits: a cursor anywhere in the 32-bit range cannot overflow them.
    const std::int64_t cx = CursorSample.X, cy = CursorSample.Y;

    if (cy < PosY) {
      PosY = PosY + design::kFrameHeight;
      BackSize = PosY + 35;
      const auto Steps = std::int32_t(std::int64_t{PosY} - cy);
      Report("MoveUp", Steps, Delay);
      MoveUp(PrismRight, PosX, PosY, Steps, Delay);
    }

    const std::int64_t x = PosX;
    if (x + design::kReach < cx) {
      const auto Steps = std::int32_t(cx - (x + design::kReach));
      Report("MoveRight", Steps, Delay);
      MoveRight(PrismRight, PosX, PosY, Steps, Delay);
    } else if (x > cx) {
      const auto Steps = std::int32_t(x - cx);
      Report("MoveLeft", Steps, Delay);
      MoveLeft(PrismRight, PosX, PosY, Steps, Delay);
    } else {
      Report("MoveStop", 100, Delay);
      MoveStop(PrismRight, PosX, PosY, 100, Delay);
    }

    if (modes::Observer) modes::Observer->CycleEnd(Delay);
  }
}
