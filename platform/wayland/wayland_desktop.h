// The Linux desktop under a Wayland compositor that offers the layer shell (sway and the
// other wlroots compositors, KDE Plasma's KWin). A client cannot draw on the screen there, so
// each output gets a transparent surface on the topmost layer, over every window: writes go
// into it (into small subsurfaces where something is drawn, at the output's scale), reads
// copy what the output shows through the screencopy protocol, and the
// overlay rule decides which written pixels stay opaque, so the desktop under the saucer's
// box is live again after each leg. Where the compositor offers no screen copy (KWin), the
// overlay is blind: reads give the live desktop (port.h), and only what the program draws
// itself is opaque. There is no global pointer either: the overlay takes the pointer
// everywhere but in the home box of the exit watch, and follows it from its enter and motion
// events (KWin sends no leave when the box is cut from under a resting pointer, so leaving
// the box may come as motion; its seat may gain the pointer only after the start).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port.h"
#include "platform/posix/clock.h"

namespace platform::wayland {

struct Scene;

// Why Open failed.
enum class Refusal {
  kNoCompositor,   // nothing answers at WAYLAND_DISPLAY
  kCannotOverlay,  // a compositor answers but lacks what the overlay needs (GNOME)
};

struct Options {
  // Off: the screen copy is left alone even where the compositor offers it, and the overlay
  // is blind (tests of the blind path on a compositor that has it).
  bool screen_copy = true;
  // Off: each output's overlay is one surface over the whole output, as where the
  // compositor cannot stretch a buffer (no wp_viewporter), even where it can.
  bool tiles = true;
};

class Desktop : public PosixClockPort {
 public:
  // Connects to the compositor named by `display` (null: $WAYLAND_DISPLAY) and maps the
  // overlay on every output. On failure returns null, with the reason in `error` (one line)
  // and its kind in `refusal`.
  static std::unique_ptr<Desktop> Open(const char* display, std::string* error, Refusal* refusal,
                                       const Options& options = {});
  // True where reads cannot see the screen.
  bool Blind() const;
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // --- the port
  int ScreenWidth() override;
  int ScreenHeight() override;
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override;
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override;
  void Settle() override;
  // On a scaled output the text is rasterised at the output's scale and blended at its
  // device pixels; reads give each screen pixel as a copy of the screen would (port.h).
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const FontRequest& font) override;
  CursorPoint CursorPos() override;
  Message WaitMessage(std::int64_t deadline) override;
  bool InterruptPending() override;
  WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                            int height) override;
  void SetWindowGeometry(WindowId, int, int, int, int) override {}
  void ShowWindow(WindowId) override {}
  void MinimizeWindow(WindowId) override {}
  void DestroyWindow(WindowId window) override;
  WindowId ApplicationWindow() override { return kApplicationWindow; }
  void SetToolWindow(WindowId, bool) override {}
  [[noreturn]] void Halt(int status) override;

  // Takes the overlay off every output and closes the connection; Halt's clean-up, and the
  // destructor's.
  void Close();

 private:
  static constexpr WindowId kApplicationWindow = 1;

  Desktop();
  // The clock's waits take the compositor's events meanwhile.
  void WaitTill(std::int64_t micros) override;

  // What the backend's rooms (connection, outputs, planes, capture, input, text) share.
  std::unique_ptr<Scene> scene_;
  WindowId next_window_ = kApplicationWindow + 1;
};

}  // namespace platform::wayland
