/*
 * Forms wrap a port window, keep their geometry, visibility and state in fields, and push each
 * change to the port. The application owns the forms it creates and keeps its timers in creation
 * order. Its loop waits on the port until the earliest active timer falls due, turns a close
 * message into the main form's Close, and otherwise fires at most one due timer. Terminate only
 * sets the flag that the loop checks.
 */
#include "vcl/forms.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/port.h"
#include "vcl/extctrls.h"

TApplication* Application = nullptr;

void CreateApplication() {
  // Any earlier application is deleted first.
  delete Application;
  Application = new TApplication;
}

void DestroyApplication() {
  delete Application;
  Application = nullptr;
}

// --- forms

TCustomForm::TCustomForm(TComponent* Owner) : TComponent(Owner) {
  // The members still hold their defaults here, so the window starts with an empty caption at 0,0
  // and a zero size.
  handle_ = platform::Current().CreateMainWindow(Caption, left_, top_, width_, height_);
}

TCustomForm::~TCustomForm() {
  if (handle_) platform::Current().DestroyWindow(handle_);
}

int TCustomForm::BorderWidth() const { return BorderStyle == bsNone ? 0 : 4; }

void TCustomForm::SetLeft(int Value) {
  left_ = Value;
  UpdateGeometry();
}
void TCustomForm::SetTop(int Value) {
  top_ = Value;
  UpdateGeometry();
}
void TCustomForm::SetWidth(int Value) {
  width_ = std::max(Value, 0);
  UpdateGeometry();
}
void TCustomForm::SetHeight(int Value) {
  height_ = std::max(Value, 0);
  UpdateGeometry();
}
// Example: with the default bsSizeable border of 4, a client width of 300 gives an outer width of
// 308; with bsNone it stays 300.
void TCustomForm::SetClientWidth(int Value) { SetWidth(Value + 2 * BorderWidth()); }
void TCustomForm::SetClientHeight(int Value) { SetHeight(Value + 2 * BorderWidth()); }

void TCustomForm::UpdateGeometry() {
  platform::Current().SetWindowGeometry(handle_, left_, top_, width_, height_);
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (Value == window_state_) return;
  window_state_ = Value;
  // While the form is hidden, minimizing waits: Show applies wsMinimized when the window appears.
  if (window_state_ == wsMinimized && visible_) platform::Current().MinimizeWindow(handle_);
}

void TCustomForm::Show() {
  visible_ = true;
  platform::Current().ShowWindow(handle_);
  if (window_state_ == wsMinimized) platform::Current().MinimizeWindow(handle_);
}

void TCustomForm::Close() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // caNone keeps the window shown and the application running.
  if (action == caNone) return;
  visible_ = false;
  if (Application && Application->MainForm == this) Application->Terminate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

// --- the application

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // Forms and their timers go with the application, while it can still take their
  // timers off its list; the main window's OnClose does not run again.
  MainForm = nullptr;
  DestroyComponents();
}

void TApplication::Initialize() {
  terminated_ = false;
  handle_ = platform::Current().ApplicationWindow();
}

void TApplication::AddTimer(TTimer* Timer) { timers_.push_back(Timer); }

void TApplication::RemoveTimer(TTimer* Timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), Timer), timers_.end());
}

bool TApplication::InterruptPending() const {
  return platform::Installed() && platform::Current().InterruptPending();
}

void TApplication::Run() {
  platform::Port& port = platform::Current();
  if (MainForm) MainForm->Show();
  while (!terminated_) {
    // The timer whose tick falls due first; on a tie, the one made first.
    TTimer* next = nullptr;
    for (TTimer* t : timers_)
      if (t->Active() && (!next || t->DueAt() < next->DueAt())) next = t;
    const std::int64_t deadline = next ? next->DueAt() : std::numeric_limits<std::int64_t>::max();
    // With no active timer the deadline is the largest value, so only a message ends the wait.
    if (port.WaitMessage(deadline) == platform::Message::kClose) {
      if (MainForm) MainForm->Close();
      continue;
    }
    if (terminated_ || !next) continue;
    const std::int64_t now = port.NowMicros();
    // A wake before the due time, or a timer that is no longer active, sends the loop back to pick
    // again.
    if (next->DueAt() > now || !next->Active()) continue;
    next->TakeTick(now);
    next->OnTimer(next);
  }
}

void TApplication::Halt(int ExitCode) {
  for (TTimer* t : timers_) t->SetEnabled(false);
  platform::Current().Halt(ExitCode);
  std::abort();  // the port's Halt does not return
}
