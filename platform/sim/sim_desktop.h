// The simulated desktop: a screen of any size in memory, a virtual clock that sleeps and
// waits advance at once, a scripted cursor, a settable time of day, and a record of what
// the program did. Tests and tools install it; the real program never does.
//
// A new backend starts from here: a copy of this folder is a whole Port, each method the
// least a desktop must do; replace them one by one with the desktop's own calls (the shared
// rules in platform/common, overlay/ and posix/ do the rest), add the desktop to the chooser,
// and give tests/conformance a driver for it, which states every promise of port.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/port.h"

namespace platform::sim {

// Thrown by Halt, so that the harness sees the exit status and the test process goes on.
struct Halted {
  int status;
};

// Thrown when the program would wait for ever (no timer, no scripted message).
struct IdleForever {};

struct Access {
  ScreenRect rect;  // as asked for, before clipping
};

struct Pause {
  std::int64_t at_micros;
  std::uint32_t ms;
};

struct TextDrawn {
  std::int32_t x, y;
  std::string text;
  FontRequest font;
};

struct ToolWindowSet {
  WindowId window;
  bool tool;
};

struct Record {
  std::vector<Pause> pauses;
  std::vector<Access> reads, writes;
  std::vector<TextDrawn> texts;
  std::vector<ToolWindowSet> tool_windows;
  std::vector<WindowId> minimised;
  int cursor_queries = 0;
  bool halted = false;
  int halt_status = -1;
  // Counts kept even when the detailed lists are off.
  std::int64_t pause_count = 0, read_count = 0, write_count = 0;
};

class SimDesktop : public Port {
 public:
  SimDesktop(int width, int height);

  // --- the screen
  std::vector<Pixel>& Pixels() { return pixels_; }
  const std::vector<Pixel>& Pixels() const { return pixels_; }
  Pixel At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
  void Set(int x, int y, Pixel p) { pixels_[std::size_t(y) * width_ + x] = p & 0xFFFFFF; }
  // A pattern in which every pixel differs from its neighbours and none is white, so a
  // misplaced or missing pixel shows.
  void FillPattern();
  static Pixel PatternAt(int x, int y);
  void SetDpi(int dpi) { dpi_ = dpi; }

  // --- time and input
  void SetTimeOfDay(UtcTime t) { time_of_day_ = t; }
  std::int64_t Elapsed() const { return now_; }  // virtual microseconds since start
  // From virtual time `at_ms` (since the start) on, the cursor stands at `p`.
  void ScriptCursor(std::int64_t at_ms, CursorPoint p) { cursor_[at_ms * 1000] = p; }
  void ScriptCursorMicros(std::int64_t at_micros, CursorPoint p) { cursor_[at_micros] = p; }
  void SetCursor(CursorPoint p) { cursor_[now_] = p; }
  // The system's close command for the main window, at virtual time `at_ms`.
  void ScriptClose(std::int64_t at_ms) { closes_.push_back(at_ms * 1000); }
  // A signal at virtual time `at_ms`: a close command while messages are taken, and an
  // interrupt for a leg in flight.
  void ScriptInterrupt(std::int64_t at_ms) { interrupts_.push_back(at_ms * 1000); }

  // --- what happened
  Record& record() { return record_; }
  // Detailed lists (rectangles, pauses) are kept while on; counts always.
  void SetRecording(bool on) { recording_ = on; }
  // Called after every screen write, with the rectangle asked for.
  std::function<void(const ScreenRect&)> on_write;
  // Called after every pause, with its length.
  std::function<void(std::uint32_t)> on_pause;

  // --- the port
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  int ScreenDpi() override { return dpi_; }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override;
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override;
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const FontRequest& font) override;
  CursorPoint CursorPos() override;
  UtcTime TimeOfDay() override;
  std::int64_t NowMicros() override { return now_; }
  void Sleep(std::uint32_t ms) override;
  void WaitUntil(std::int64_t micros) override;
  Message WaitMessage(std::int64_t deadline) override;
  bool InterruptPending() override;
  WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                            int height) override;
  void SetWindowGeometry(WindowId window, int left, int top, int width, int height) override;
  void ShowWindow(WindowId window) override;
  void MinimizeWindow(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  WindowId ApplicationWindow() override { return kApplicationWindow; }
  void SetToolWindow(WindowId window, bool tool) override;
  [[noreturn]] void Halt(int status) override;

  struct Window {
    std::string caption;
    int left = 0, top = 0, width = 0, height = 0;
    bool shown = false, minimised = false;
    bool tool = false;
  };
  static constexpr WindowId kApplicationWindow = 1;
  const std::map<WindowId, Window>& Windows() const { return windows_; }

 private:
  bool DueBefore(std::vector<std::int64_t>& list, std::int64_t until, std::int64_t* at);
  // A main window given out and not destroyed; null for any other id.
  Window* MainWindow(WindowId window);
  int width_, height_;
  int dpi_ = 96;
  std::vector<Pixel> pixels_;
  std::int64_t now_ = 0;
  UtcTime time_of_day_{};
  std::map<std::int64_t, CursorPoint> cursor_;
  std::vector<std::int64_t> closes_, interrupts_;
  bool interrupted_ = false;
  bool recording_ = true;
  Record record_;
  std::map<WindowId, Window> windows_;
  WindowId next_window_ = 2;
};

}  // namespace platform::sim
