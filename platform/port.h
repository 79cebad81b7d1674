// The port: everything the object model in vcl/ needs from the machine it runs on.
// One backend implements it (sim/ for tests and tools, x11/ for the Linux desktop);
// vcl/ calls it through Current() and never sees which one it is.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Colours are 0x00RRGGBB.
using Pixel = std::uint32_t;

struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t Width() const { return std::int64_t{right} - left; }
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

struct CursorPoint {
  std::int32_t x = 0, y = 0;
};

struct UtcTime {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A font as the canvas asks for it.
struct FontRequest {
  std::string name = "Arial";
  int points = 9;
  bool bold = false;
  bool italic = false;
  Pixel colour = 0xFFFFFF;
};

// What the message wait brought.
enum class Message {
  kDeadline,  // the deadline passed, nothing else happened
  kClose,     // the system asks the main window to close
};

// A top-level window of the program.
using WindowId = std::uintptr_t;

class Port {
 public:
  virtual ~Port() = default;

  // --- screen
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual int ScreenDpi() { return 96; }
  // Copies w x h screen pixels at (x, y) into dst (row stride in pixels). Pixels off the
  // screen read as black.
  virtual void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                          std::int64_t stride) = 0;
  // Writes w x h pixels from src onto the screen at (x, y); what lies off the screen is
  // dropped. The pixels are on the screen when this returns.
  virtual void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                           std::int64_t stride) = 0;
  // Draws text with its top-left corner at (x, y), anti-aliased over what the screen shows,
  // no background. The default rasterises with the shared FreeType renderer and goes
  // through ReadScreen/WriteScreen, so every backend shows the same pixels.
  virtual void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                        const FontRequest& font);

  // --- input and time
  virtual CursorPoint CursorPos() = 0;
  virtual UtcTime TimeOfDay() = 0;
  // Monotonic clock in microseconds.
  virtual std::int64_t NowMicros() = 0;
  // Blocks for ms milliseconds; handles nothing meanwhile.
  virtual void Sleep(std::uint32_t ms) = 0;
  // Blocks until the monotonic clock reaches `micros` (the pace of a leg's steps).
  virtual void WaitUntil(std::int64_t micros) = 0;
  // WaitUntil(not_before), then Sleep(ms): a step's pace and its pause. A backend may do
  // both in one wait, so the program wakes once per step.
  virtual void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
    WaitUntil(not_before);
    Sleep(ms);
  }
  // Waits for the next message or until the monotonic clock reaches `deadline`.
  virtual Message WaitMessage(std::int64_t deadline) = 0;
  // True once the user or the system has asked the program to stop (a signal) while it
  // could not take messages; a leg in flight ends at its next step and the program halts.
  virtual bool InterruptPending() { return false; }

  // --- windows
  // The main window: created hidden, shown by ShowWindow.
  virtual WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                                    int height) = 0;
  virtual void SetWindowGeometry(WindowId window, int left, int top, int width,
                                 int height) = 0;
  virtual void ShowWindow(WindowId window) = 0;
  virtual void MinimizeWindow(WindowId window) = 0;
  virtual void DestroyWindow(WindowId window) = 0;
  // The application object's own top-level window (not the main window).
  virtual WindowId ApplicationWindow() = 0;
  // Replaces a window's extended style; returns the previous one.
  virtual std::uint32_t SetExtendedStyle(WindowId window, std::uint32_t style) = 0;

  // Ends the process with `status` after the backend's own clean-up; never returns.
  [[noreturn]] virtual void Halt(int status) = 0;
};

// The backend in use. Install one before the program runs.
Port& Current();
void Install(Port* port);
bool Installed();

// Implemented by the desktop backend linked into the real program: opens the user's
// desktop and installs it, or prints one line and exits 1 where it cannot.
void InstallDesktop();

}  // namespace platform
