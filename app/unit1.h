// Unit1, as the designer named the main window's unit: the main window TForm1 and the
// program-wide flight state. Every routine of the program is a method of TForm1: the
// shell's here (app/), the move routines in sprite/, the flight modes in modes/.
#pragma once

#include <cstdint>

#include "vcl/buttons.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/imglist.h"
#include "vcl/stdctrls.h"

// --- the shared flight state, zero before the program's own code runs
extern std::int32_t PosX;        // the saucer's left edge
extern std::int32_t PosY;        // its top edge (during a climb, the row below its cell)
extern std::int32_t BackSize;    // side of the next leg's background box
extern std::int32_t FirstFrame;  // the frame cycle
extern std::int32_t LastFrame;
extern TPoint CursorSample;       // the last cursor position sampled
extern TPoint CursorHome;         // where the cursor rested at start-up
extern bool ExitRequested;        // set once, by the exit watch
extern std::uint32_t RandomSeed;  // the random source's state

// Seeds RandomSeed from the UTC time of day (milliseconds since midnight).
void SeedRandom();
// A uniform integer in 0 .. n - 1; advances the state by one step.
std::int32_t RandomBelow(std::int32_t n);

// Puts the whole flight state back to zero, as at program start (for the harness that runs
// the program more than once in one process).
void ResetFlightState();

// The main window, named as it was designed; it owns every routine of the flight.
class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* Owner);
  // The window owns ScreenCanvas: a shut-down that never closed it frees it here.
  ~TForm1() override;

  // --- design
  TBitBtn* BitBtn1;                 // the "Zaz screen saver" button: clicked, it starts wander mode
  TButton* Button3;                 // the "Zaz free" button: clicked, it starts chase mode
  TImageList* PrismRight;           // the saucer's frames, the strip every leg cycles through
  TTimer* Timer2;                   // fires once, 100 ms after start-up, and clicks BitBtn1
  TTimer* Timer3;                   // the exit watch: every millisecond, CheckExit
  TCanvas* ScreenCanvas = nullptr;  // the screen, bound to its device context by each leg

  // --- the shell
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void InitPos();
  void Timer2Timer(TObject* Sender);  // Timer2's tick: wander mode starts
  void Timer3Timer(TObject* Sender);  // Timer3's tick: the exit watch
  void CheckExit();
  [[noreturn]] void HaltProgram();

  // --- the move routines, one leg each. X and Y are the position the modes pass, as the
  // routines were first written to take it; they read PosX and PosY instead. The flight
  // observer's LegCall reports X and Y as passed, so the parameters stay.
  void MoveStop(TImageList* Frames, std::int32_t X, std::int32_t Y, std::int32_t Steps,
                std::int32_t Delay);
  void MoveRight(TImageList* Frames, std::int32_t X, std::int32_t Y, std::int32_t Steps,
                 std::int32_t Delay);
  void MoveUp(TImageList* Frames, std::int32_t X, std::int32_t Y, std::int32_t Steps,
              std::int32_t Delay);
  void MoveLeft(TImageList* Frames, std::int32_t X, std::int32_t Y, std::int32_t Steps,
                std::int32_t Delay);

  // --- the flight modes
  void BitBtn1Click(TObject* Sender);  // wander mode: the banner, then random legs for ever
  void Button3Click(TObject* Sender);  // chase mode: 25 cycles after the cursor
  void ShowBanner();                   // wander mode's two lines of text, drawn once
};

extern TForm1* Form1;

// The entry point's steps: start the application, build Form1, run the message loop,
// halt. Never returns.
[[noreturn]] void ProgramMain();
