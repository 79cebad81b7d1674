// The real Windows desktop: the port over USER and GDI. Writes go into a layered overlay
// (win32_overlay.h) where a layered window can be made, and straight onto the device
// context of the whole screen (GetDC(0)) where one cannot, where a box put back lets the
// windows under it repaint (live_screen.h); reads copy the screen DC. Boxes
// move between the screen and 32-bit top-down DIB sections with BitBlt, so the program's
// pixel work happens in plain memory. The message wait is
// MsgWaitForMultipleObjects on the thread's queue, and Sleep runs at 1 ms resolution
// (timeBeginPeriod) while the desktop is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/port.h"
#include "platform/win32/dib.h"
#include "platform/win32/live_screen.h"
#include "platform/win32/win32_overlay.h"

struct HDC__;
struct HFONT__;
struct HINSTANCE__;

namespace platform::win32 {

struct Options {
  enum class Path {
    kAuto,      // the layered overlay where a layered window can be made, else the screen DC
    kScreenDc,  // the screen DC even where the overlay could be had (tests, benchmarks)
    kLayered,   // the layered overlay, or no desktop (tests, benchmarks)
  };
  Path path = Path::kAuto;
  // Which overlay; kAuto picks by the desktop.
  LayeredOverlay::Kind overlay_kind = LayeredOverlay::Kind::kAuto;
  // Tests of the overlay where the system leaves it out of screen copies (which Wine does
  // not): stands in for that copy.
  LayeredOverlay::Capture capture_beneath;
};

class Desktop : public Port {
 public:
  // Takes the screen's device context and registers the window class; on failure returns
  // null with the reason in `error` (one line). One desktop per process.
  static std::unique_ptr<Desktop> Open(std::string* error) { return Open(Options{}, error); }
  static std::unique_ptr<Desktop> Open(const Options& options, std::string* error);
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // --- the port
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  int ScreenDpi() override { return dpi_; }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override;
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override;
  void Settle() override;
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const FontRequest& font) override;
  CursorPoint CursorPos() override;
  UtcTime TimeOfDay() override;
  std::int64_t NowMicros() override;
  void Sleep(std::uint32_t ms) override;
  void WaitUntil(std::int64_t micros) override;
  void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) override;
  Message WaitMessage(std::int64_t deadline) override;
  bool InterruptPending() override;
  WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                            int height) override;
  void SetWindowGeometry(WindowId window, int left, int top, int width, int height) override;
  void ShowWindow(WindowId window) override;
  void MinimizeWindow(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  WindowId ApplicationWindow() override { return app_window_; }
  void SetToolWindow(WindowId window, bool tool) override;
  [[noreturn]] void Halt(int status) override;

  // The overlay, while writes go into it; null on the screen DC.
  LayeredOverlay* Overlay() const { return overlay_.get(); }

  // Destroys the windows, gives the device context back and ends the 1 ms timer period;
  // Halt's clean-up, and the destructor's.
  void Close();

  // The window procedure's view of the desktop: a close command (WM_CLOSE to one of our
  // windows, WM_ENDSESSION, a console control event) is noted here.
  void NoteClose();

 private:
  Desktop() = default;
  // Open's steps; each says in `error` what failed.
  // The screen's device context, size and resolution, and the memory DC boxes move through.
  bool TakeScreen(std::string* error);
  // The window class and the application's window.
  bool MakeApplicationWindow(HINSTANCE__* instance, std::string* error);
  // The layered overlay, unless the screen DC is asked for.
  bool OpenOverlay(const Options& options, HINSTANCE__* instance, std::string* error);
  bool IsOurWindow(WindowId window) const;
  bool IsMainWindow(WindowId window) const;
  // Hands sent messages to the window procedure and takes posted close commands off the
  // queue, so that they are noted even while the program does not wait for messages.
  void TakeCloseCommands();

  std::unique_ptr<LayeredOverlay> overlay_;
  HDC__* screen_dc_ = nullptr;
  HDC__* memory_dc_ = nullptr;
  MemoryDib buffer_;                  // in memory_dc_
  std::unique_ptr<LiveScreen> live_;  // the screen DC's put-backs
  int width_ = 0, height_ = 0, dpi_ = 96;
  int origin_x_ = 0, origin_y_ = 0;  // the virtual screen's corner, in the system's pixels
  bool period_set_ = false;
  WindowId app_window_ = 0;
  std::vector<WindowId> main_windows_;
  CursorPoint last_cursor_{};
  bool close_pending_ = false;
  bool interrupted_ = false;
};

}  // namespace platform::win32
