// A port that passes every call to a real backend (X11, Wayland): the figure tools' own
// ports derive from it and override only what they watch.
#pragma once

#include "platform/port.h"

// Inner is held by reference, not owned, so the backend must outlive the port. Each override
// passes its arguments on unchanged and returns the backend's result, so a derived port that
// overrides one call still sends all the others to the real backend.
template <class Inner>
class ForwardingPort : public platform::Port {
 public:
  // Binds the reference only; nothing of the backend is called here.
  explicit ForwardingPort(Inner& inner) : in_(inner) {}
  int ScreenWidth() override { return in_.ScreenWidth(); }
  int ScreenHeight() override { return in_.ScreenHeight(); }
  int ScreenDpi() override { return in_.ScreenDpi(); }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, platform::Pixel* dst,
                  std::int64_t stride) override {
    in_.ReadScreen(x, y, w, h, dst, stride);
  }
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const platform::Pixel* src,
                   std::int64_t stride) override {
    in_.WriteScreen(x, y, w, h, src, stride);
  }
  void Settle() override { in_.Settle(); }
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const platform::FontRequest& font) override {
    in_.DrawText(x, y, text, font);
  }
  platform::CursorPoint CursorPos() override { return in_.CursorPos(); }
  platform::UtcTime TimeOfDay() override { return in_.TimeOfDay(); }
  std::int64_t NowMicros() override { return in_.NowMicros(); }
  void Sleep(std::uint32_t ms) override { in_.Sleep(ms); }
  void WaitUntil(std::int64_t micros) override { in_.WaitUntil(micros); }
  // Forwarded as one call, so the backend runs the pace and the pause together, and a derived
  // port's Sleep never sees this pause; a port that must see it overrides this too.
  void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) override {
    in_.HoldThenSleep(not_before, ms);
  }
  platform::Message WaitMessage(std::int64_t deadline) override {
    return in_.WaitMessage(deadline);
  }
  bool InterruptPending() override { return in_.InterruptPending(); }
  platform::WindowId CreateMainWindow(const std::string& c, int l, int t, int w, int h) override {
    return in_.CreateMainWindow(c, l, t, w, h);
  }
  void SetWindowGeometry(platform::WindowId w, int l, int t, int wd, int h) override {
    in_.SetWindowGeometry(w, l, t, wd, h);
  }
  void ShowWindow(platform::WindowId w) override { in_.ShowWindow(w); }
  void MinimizeWindow(platform::WindowId w) override { in_.MinimizeWindow(w); }
  void DestroyWindow(platform::WindowId w) override { in_.DestroyWindow(w); }
  platform::WindowId ApplicationWindow() override { return in_.ApplicationWindow(); }
  void SetToolWindow(platform::WindowId w, bool tool) override { in_.SetToolWindow(w, tool); }
  // The backend's own Halt, called as such, so that the compiler sees it never returns.
  [[noreturn]] void Halt(int status) override { in_.Inner::Halt(status); }

 protected:
  // Protected so that a derived port's overrides can call the backend themselves, before or after
  // their own work, as TimedSteps does with reads, writes and the clock.
  Inner& in_;
};
