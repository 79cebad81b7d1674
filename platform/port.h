// The port: everything the object model in vcl/ needs from the machine it runs on.
// One backend implements it: sim/ for tests and tools (a new backend starts from a copy of
// it); x11/ (the root window, or an overlay under a compositor, blind on GNOME's Xwayland),
// wayland/ (a layer-shell overlay) and win32/ (a layered overlay, or the screen DC) for the
// desktops, chosen at start by InstallDesktop. The overlays share the rule and its hosting in
// overlay/; a desktop whose screen is a host's window (a screen saver's, a preview pane)
// keeps it in memory and shows it scaled to fit through hosted/; every backend shares the
// geometry, pixels and home watch in common/, and the Linux ones the clocks and the poll in
// posix/. vcl/ calls the port through Current() and never sees which backend it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace platform {

// Colours are 0x00RRGGBB. On a screen with more than 8 bits a channel, what a read gives
// carries the channels' lower bits in the top byte, so that writing it back puts the screen
// back bit for bit; code that works on colours looks at the low 24 bits only.
using Pixel = std::uint32_t;

// What a read gives, on a backend that cannot see the screen (a blind overlay), for a pixel
// the program has not drawn: "the desktop, as it is now". It is black with a mark in the
// top byte; written back, it shows the desktop beneath as it is then.
inline constexpr Pixel kLiveDesktop = 0x5A000000u;

// The exit watch: the program ends once the pointer is more than this many pixels from
// where it rested at the start, along either axis. A backend that shapes its input around
// this home box (an overlay that takes the pointer elsewhere) takes it from here.
inline constexpr int kHomeReach = 50;

struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t Width() const { return std::int64_t{right} - left; }
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
  bool Empty() const { return right <= left || bottom <= top; }

  // The smallest rectangle holding both; an empty one adds nothing.
  ScreenRect Union(const ScreenRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return ScreenRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                      std::max(bottom, o.bottom)};
  }
  // The part of the w x h rectangle at (x, y) that lies in this one (x + w and y + h taken in
  // 64 bits); an empty rectangle where there is none.
  ScreenRect Clip(std::int32_t x, std::int32_t y, std::int64_t w, std::int64_t h) const {
    if (w <= 0 || h <= 0) return ScreenRect{};
    const std::int64_t l = std::max<std::int64_t>(x, left), t = std::max<std::int64_t>(y, top);
    const std::int64_t r = std::min<std::int64_t>(std::int64_t{x} + w, right);
    const std::int64_t b = std::min<std::int64_t>(std::int64_t{y} + h, bottom);
    if (r <= l || b <= t) return ScreenRect{};
    return ScreenRect{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
  }
  ScreenRect Clip(const ScreenRect& o) const { return Clip(o.left, o.top, o.Width(), o.Height()); }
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

// The contract every desktop backend keeps. tests/conformance states each promise once and
// runs it against every backend; a promise written here and not kept there is a fault.
//
// Rectangles: (x, y) is the top-left corner in screen pixels, w x h its size. A rectangle
// with w or h of 0 or less is empty: it reads and writes nothing. Coordinates may lie far
// off the screen in any direction (x + w is computed in 64 bits).
class Port {
 public:
  virtual ~Port() = default;

  // --- the screen
  // The screen is the layout of every output (monitor) in logical pixels: the smallest
  // rectangle that holds them all, its top-left corner (0, 0). Where the layout has gaps
  // (outputs of different sizes), pixels read black and writes there are dropped. Where
  // outputs overlap (mirrored ones lie at the same place), they show the same screen pixels:
  // a write shows on each of them, and a read gives what one of them shows.
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // Pixels per inch the desktop asks text to be drawn for (96 where it says nothing).
  virtual int ScreenDpi() { return 96; }
  // Copies w x h pixels of what the screen shows at (x, y) into dst (row stride in pixels),
  // as Pixel above. Pixels off the screen read as black. A read sees every earlier write.
  // A blind backend reads kLiveDesktop wherever the screen shows the desktop rather than
  // what the program wrote: it never gives back screen pixels it did not draw.
  virtual void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                          std::int64_t stride) = 0;
  // Writes w x h pixels from src onto the screen at (x, y); what lies off the screen is
  // dropped. The top byte of a pixel is ignored, but on a deep screen it gives the lower bits
  // of the channels (0: the 8 bits asked for, repeated down); kLiveDesktop, written on a
  // blind backend, shows the desktop there. When this returns the pixels
  // are on their way: the next ReadScreen gives back the colours written, and what was read
  // comes back bit for bit; they reach the screen with no further call. Settle() waits
  // until they are shown.
  // A write of exactly the rectangle the last read took, with exactly the pixels it gave,
  // puts the screen back. Where the program draws onto the windows themselves (X11's root,
  // Windows' screen DC), the windows there are then asked to repaint it, so that they show
  // what they show now rather than what was read: all of it but the pixels that, at that
  // read, showed what the program had written and not put back (the banner, a leftward
  // leg's starting cell), which stay as the program left them. An overlay needs no asking.
  virtual void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                           std::int64_t stride) = 0;
  // Returns once everything written so far is on the screen for everyone to see.
  virtual void Settle() {}
  // Draws text with its top-left corner at (x, y), anti-aliased over what the screen shows,
  // no background; what lies off the screen is dropped. The default rasterises with the
  // build's text renderer (FreeType on Linux, GDI on Windows: platform/text/text_raster.h, chosen
  // at link time) and goes through ReadScreen/WriteScreen, so every backend of a build that
  // keeps it shows the same pixels.
  virtual void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                        const FontRequest& font);

  // --- input and time
  // Where the pointer is, in screen pixels; where the desktop cannot say (the pointer is on
  // another screen), the last place it could.
  virtual CursorPoint CursorPos() = 0;
  // The time of day in UTC.
  virtual UtcTime TimeOfDay() = 0;
  // A monotonic clock in microseconds: it never goes back.
  virtual std::int64_t NowMicros() = 0;
  // Blocks for ms milliseconds; handles nothing meanwhile. A signal that comes during it is
  // noted (InterruptPending) and the pause goes on to its end.
  virtual void Sleep(std::uint32_t ms) = 0;
  // Blocks until NowMicros() reaches `micros`; returns at once where it already has.
  virtual void WaitUntil(std::int64_t micros) = 0;
  // WaitUntil(not_before), then Sleep(ms): a step's pace and its pause. A backend may do
  // both in one wait, so the program wakes once per step.
  virtual void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
    WaitUntil(not_before);
    Sleep(ms);
  }
  // Waits for the next message, or until NowMicros() reaches `deadline` (INT64_MAX: no
  // deadline). kClose when the system asks the program's main window to close, or when the
  // user or the system asked the program to stop (a signal) since the last message was
  // taken; each such request is delivered once.
  virtual Message WaitMessage(std::int64_t deadline) = 0;
  // True once the user or the system has asked the program to stop (a signal) while it
  // could not take messages; a leg in flight ends at its next step and the program halts.
  virtual bool InterruptPending() { return false; }

  // --- windows
  // Window calls with an id this port did not give out, or gave out and has since
  // destroyed, do nothing.
  //
  // A main window: created hidden at the place and size asked for, never decorated or moved
  // by the desktop. A window of no area is as small as the desktop allows.
  virtual WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                                    int height) = 0;
  virtual void SetWindowGeometry(WindowId window, int left, int top, int width, int height) = 0;
  virtual void ShowWindow(WindowId window) = 0;
  // Takes a shown window off the screen, as minimising does.
  virtual void MinimizeWindow(WindowId window) = 0;
  virtual void DestroyWindow(WindowId window) = 0;
  // The application's own top-level window (not a main window): it is never shown, and the
  // geometry, show, minimise and destroy calls above leave it alone.
  virtual WindowId ApplicationWindow() = 0;
  // Keeps a window off the taskbar and the pager, as a small utility window (true), or
  // gives it its ordinary place there again (false). Applies to main windows and to the
  // application window.
  virtual void SetToolWindow(WindowId window, bool tool) = 0;

  // Ends the process with `status` after the backend's own clean-up (what was written is
  // shown, the windows go; on an overlay over the desktop, what was written goes with the
  // process); never returns.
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
