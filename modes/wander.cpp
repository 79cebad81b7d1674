// Wander mode: the banner, then turns for ever, each a random leg (or none) with the
// saucer wrapped around its fixed play area, until the exit watch asks for the end.
#include "app/design.h"
#include "app/unit1.h"
#include "modes/flight_observer.h"
#include "vcl/winapi.h"

namespace {

void Report(const char* leg, std::int32_t Steps, std::int32_t Delay) {
  if (modes::Observer) modes::Observer->Leg({leg, PosX, PosY, Steps, BackSize, Delay});
}

}  // namespace

// The two-line banner, written straight onto the screen once and never erased.
void TForm1::ShowBanner() {
  HDC ScreenDC = GetDC(0);
  ScreenCanvas->SetHandle(ScreenDC);
  ScreenCanvas->Brush.Style = bsClear;
  ScreenCanvas->Font.Color = clWhite;
  ScreenCanvas->Font.Name = "Arial";
  ScreenCanvas->Font.Style = fsBold | fsItalic;
  ScreenCanvas->Font.Size = 9;
  ScreenCanvas->TextOut(design::kBannerX, design::kBannerY, "Zimbrel by Tovrick");
  ScreenCanvas->TextOut(design::kBannerX, design::kBannerLineY, "          tovrick@example.org ");
  // Every leg binds the screen again for itself.
  ScreenCanvas->SetHandle(nullptr);
  ReleaseDC(0, ScreenDC);
}

void TForm1::BitBtn1Click(TObject*) {
  ShowBanner();
  // Out of the taskbar and the task switcher: the whole extended style is this one flag.
  SetWindowLongA(Application->Handle(), GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  BackSize = design::kBackSize;
  Sleep(200);
  PosX = design::kStartX;
  PosY = design::kStartY;

  do {
    CheckExit();
    const std::int32_t Delay = RandomBelow(5);
    if (PosX > design::kWrapRight) {
      PosX = design::kWrapLeft;
      const std::int32_t a = RandomBelow(100);
      const std::int32_t b = RandomBelow(100);
      PosY = PosY + a - b;
    }
    // The top test first, so a PosY just set to kBottom stays there.
    if (PosY < design::kTop) PosY = design::kBottom;
    if (PosY > design::kBottom) PosY = design::kTop;
    const std::int32_t Distance = RandomBelow(500) + 50;
    const std::int32_t Choice = RandomBelow(15);

    if (Choice == 1) {
      Report("MoveStop", Distance, Delay);
      MoveStop(PrismRight, PosX, PosY, Distance, Delay);
    } else if (Choice >= 2 && Choice <= 6) {
      // Flown below the play area, so the next turn's bottom edge puts it back at the top.
      if (PosX > design::kLeftwardFrom) {
        PosY = design::kLeftwardRow;
        BackSize = design::kBackSize;
        Report("MoveLeft", Distance + 175, Delay);
        MoveLeft(PrismRight, PosX, PosY, Distance + 175, Delay);
      }
    } else if (Choice >= 7 && Choice <= 9) {
      // MoveUp counts PosY from the row below the saucer and keeps its box above it.
      PosY = PosY + design::kFrameHeight;
      BackSize = PosY + 35;
      Report("MoveUp", Distance, Delay);
      MoveUp(PrismRight, PosX, PosY, Distance, Delay);
    } else if (Choice >= 10) {
      BackSize = design::kBackSize;
      Report("MoveRight", Distance, Delay);
      MoveRight(PrismRight, PosX, PosY, Distance, Delay);
    }

    if (modes::Observer) modes::Observer->TurnEnd(Delay);
  } while (!ExitRequested);
}
