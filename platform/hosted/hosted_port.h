// The port's screen, pointer and windows for a desktop whose screen is a host's window
// (hosted_screen.h). The host, not the pointer, ends a hosted flight: the pointer stays
// where it was, so the exit watch never fires, and the host's own ending (a signal, its
// window going away) is the backend's to take. The program's windows map nothing: the host's
// window is the one it draws on. A backend supplies the rest (time, waits, Halt) from Base
// and puts the window's pixels on the host's window in Present.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hosted/hosted_screen.h"
#include "platform/port.h"

namespace platform::hosted {

template <class Base>
class HostedPort : public Base {
 public:
  HostedPort(int window_w, int window_h, int play_w, int play_h)
      : screen_(window_w, window_h, play_w, play_h) {}

  int ScreenWidth() override { return screen_.Width(); }
  int ScreenHeight() override { return screen_.Height(); }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override {
    screen_.Read(x, y, w, h, dst, stride);
  }
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override {
    screen_.Write(x, y, w, h, src, stride);
    PresentDamage();
  }

  // The middle of the screen, for ever.
  CursorPoint CursorPos() override { return {screen_.Width() / 2, screen_.Height() / 2}; }

  WindowId CreateMainWindow(const std::string&, int, int, int, int) override {
    return ++last_window_;
  }
  void SetWindowGeometry(WindowId, int, int, int, int) override {}
  void ShowWindow(WindowId) override {}
  void MinimizeWindow(WindowId) override {}
  void DestroyWindow(WindowId) override {}
  WindowId ApplicationWindow() override { return kApplicationWindow; }
  void SetToolWindow(WindowId, bool) override {}

 protected:
  HostedScreen& screen() { return screen_; }
  // Puts window_rect (window pixels) of frame (frame_stride pixels a row) on the host's
  // window.
  virtual void Present(const ScreenRect& window_rect, const Pixel* frame, int frame_stride) = 0;
  // Presents whatever changed since the last Present (after SetPicture or SetDark).
  void PresentDamage() {
    const ScreenRect damage = screen_.TakeDamage();
    if (!damage.Empty()) Present(damage, screen_.Frame(), screen_.WindowWidth());
  }

 private:
  static constexpr WindowId kApplicationWindow = 1;
  HostedScreen screen_;
  WindowId last_window_ = kApplicationWindow;
};

}  // namespace platform::hosted
