// Forms and the application object with its message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/winapi.h"

class TTimer;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TCustomForm : public TComponent {
 public:
  explicit TCustomForm(TComponent* Owner);
  ~TCustomForm() override;

  HWND Handle() const { return handle_; }
  std::string Caption;
  TBorderStyle BorderStyle = bsSizeable;
  TColor Color = clBtnFace;
  TFont Font;
  TNotifyEvent OnCreate;
  TCloseEvent OnClose;

  // The outer size and position, in screen pixels.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int Value);
  void SetTop(int Value);
  void SetWidth(int Value);
  void SetHeight(int Value);
  // The client area; with no border it is the whole window.
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);

  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState Value);

  bool Visible() const { return visible_; }
  void Show();
  // OnClose runs with caHide proposed; unless it answers caNone the window hides, and the
  // main window's close asks the application to terminate.
  void Close();

  // Runs OnCreate: the application calls it once the design is built.
  void DoCreate();

 private:
  int BorderWidth() const;
  void UpdateGeometry();
  HWND handle_ = 0;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
  TWindowState window_state_ = wsNormal;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  // Builds a form from its design (its constructor), makes the first one the main
  // window, then runs its OnCreate.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    Reference = new TFormClass(this);
    if (!MainForm) MainForm = Reference;
    Reference->DoCreate();
  }
  TCustomForm* MainForm = nullptr;

  // The application object's own top-level window.
  HWND Handle() const { return handle_; }

  // Shows the main window, then takes messages one at a time until a quit request.
  void Run();
  // Posts a quit request; two are one.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // True when the system asked the program to stop while it could take no messages.
  bool InterruptPending() const;
  // Stops the timers and ends the process through the port; never returns.
  [[noreturn]] void Halt(int ExitCode);

  // The timers, in the order they were made.
  void AddTimer(TTimer* Timer);
  void RemoveTimer(TTimer* Timer);

 private:
  HWND handle_ = 0;
  bool terminated_ = false;
  std::vector<TTimer*> timers_;
};

// The one application object; made by CreateApplication (the entry point's start-up or a
// test harness) and freed by DestroyApplication.
extern TApplication* Application;
void CreateApplication();
void DestroyApplication();
