/*
 * Holds the program-wide flight state, its random source and the main window's shell. The
 * constructor lays out the design: two buttons that start the modes, the saucer's frames, Timer2
 * firing once after 100 ms to click BitBtn1, and Timer3 running CheckExit every millisecond.
 * FormCreate seeds the random source, creates ScreenCanvas, draws a start position and records the
 * cursor's home before hiding the window. CheckExit ends the program once the cursor leaves that
 * home. ProgramMain runs the message loop, then halts.
 */
#include "app/unit1.h"

#include "assets/prism_right.h"
#include "platform/port.h"
#include "vcl/winapi.h"

std::int32_t PosX = 0;
std::int32_t PosY = 0;
std::int32_t BackSize = 0;
std::int32_t FirstFrame = 0;
std::int32_t LastFrame = 0;
TPoint CursorSample;
TPoint CursorHome;
bool ExitRequested = false;
std::uint32_t RandomSeed = 0;

TForm1* Form1 = nullptr;

void ResetFlightState() {
  PosX = PosY = BackSize = FirstFrame = LastFrame = 0;
  CursorSample = CursorHome = TPoint{};
  ExitRequested = false;
  RandomSeed = 0;
  Form1 = nullptr;
}

// --- the random source

void SeedRandom() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  // Milliseconds since UTC midnight: 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004, and the
  // largest value, just under 86400000, fits in 32 bits.
  RandomSeed =
      ((std::uint32_t{t.wHour} * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

std::int32_t RandomBelow(std::int32_t n) {
  // A linear congruential step; the multiplication wraps modulo 2^32, as unsigned arithmetic does.
  RandomSeed = RandomSeed * 134'775'813u + 1u;
  // Takes the high 32 bits of RandomSeed * n, so any n above zero gives 0 .. n-1: a seed of 2^31
  // with n 100 gives 50.
  return std::int32_t((std::uint64_t{RandomSeed} * std::uint32_t(n)) >> 32);
}

// --- the window, as designed

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  BorderStyle = bsNone;
  Caption = "Zimbrel by Tovrick";
  Color = clBtnFace;
  Font.Name = "MS Sans Serif";
  Font.Size = 8;
  SetLeft(278);
  SetTop(133);
  SetClientWidth(197);
  SetClientHeight(78);

  BitBtn1 = new TBitBtn(this);
  BitBtn1->Name = "BitBtn1";
  BitBtn1->Left = 8;
  BitBtn1->Top = 8;
  BitBtn1->Width = 97;
  BitBtn1->Height = 25;
  BitBtn1->Caption = "Zaz screen saver";
  BitBtn1->TabOrder = 0;
  BitBtn1->OnClick = [this](TObject* Sender) { BitBtn1Click(Sender); };

  Button3 = new TButton(this);
  Button3->Name = "Button3";
  Button3->Left = 112;
  Button3->Top = 8;
  Button3->Width = 75;
  Button3->Height = 25;
  Button3->Caption = "Zaz free";
  Button3->TabOrder = 1;
  Button3->OnClick = [this](TObject* Sender) { Button3Click(Sender); };

  PrismRight = new TImageList(this);
  PrismRight->Name = "PrismRight";
  LoadPrismRight(*PrismRight);

  Timer2 = new TTimer(this);
  Timer2->Name = "Timer2";
  Timer2->OnTimer = [this](TObject* Sender) { Timer2Timer(Sender); };
  Timer2->SetInterval(100);
  Timer2->SetEnabled(true);

  Timer3 = new TTimer(this);
  Timer3->Name = "Timer3";
  Timer3->OnTimer = [this](TObject* Sender) { Timer3Timer(Sender); };
  Timer3->SetInterval(1);
  Timer3->SetEnabled(true);

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TForm1::~TForm1() { delete ScreenCanvas; }

// --- the shell

void TForm1::FormCreate(TObject*) {
  SeedRandom();
  ScreenCanvas = new TCanvas;
  InitPos();
  GetCursorPos(&CursorSample);
  CursorHome.X = CursorSample.X;
  CursorHome.Y = CursorSample.Y;
  // Collapsed to no area just off the top-left corner: nothing of it is on the screen.
  SetHeight(0);
  SetWidth(0);
  SetLeft(-10);
  SetTop(-10);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  delete ScreenCanvas;
  // Nulled after the delete, so the destructor's later delete of the same pointer does nothing.
  ScreenCanvas = nullptr;
}

void TForm1::InitPos() {
  // PosX falls in -50 .. 49 and PosY in 0 .. 799.
  PosX = RandomBelow(100) - 50;
  PosY = RandomBelow(800);
}

void TForm1::Timer2Timer(TObject*) {
  BitBtn1->Click();
  Timer2->SetEnabled(false);
}

void TForm1::Timer3Timer(TObject*) { CheckExit(); }

void TForm1::CheckExit() {
  GetCursorPos(&CursorSample);
  // Compared in 64 bits, so no cursor value can overflow the box bounds.
  const std::int64_t x = CursorSample.X, y = CursorSample.Y;
  const std::int64_t hx = CursorHome.X, hy = CursorHome.Y;
  constexpr int reach = platform::kHomeReach;
  // The cursor may move up to kHomeReach either way on each axis, bounds included; anything past
  // that box ends the flight.
  if (x <= hx + reach && y <= hy + reach && x >= hx - reach && y >= hy - reach) return;
  ExitRequested = true;
  Close();
  Application->Terminate();
}

void TForm1::HaltProgram() { Application->Halt(0); }

// --- the entry point

void ProgramMain() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  Form1->HaltProgram();
}
