// The overlay path on a composited X11 desktop. Where a compositor owns _NET_WM_CM_S<screen>
// and blends ARGB windows (a 1 x 1 probe of 50 % alpha, read back through the root, shows a
// blended value), the program draws into one full-screen ARGB override-redirect window with
// an empty input shape instead of onto the root; reads still come from the root, which under
// such a compositor shows the composited picture. What is written turns into overlay pixels
// by the rule in platform/overlay. Without such a compositor the root path stays as it is.
//
// Where the root cannot be read (Xwayland under a Wayland compositor, which shows every
// window itself and the root nowhere), the overlay is blind (platform/overlay): nothing is
// looked at, and only what the program draws is opaque. There the X pointer is live only
// over X windows, so the window takes the pointer (a full input shape) until it has said
// where the pointer is, and then everywhere but the home box; its crossing and motion
// events are the exit watch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/overlay/overlay.h"
#include "platform/port.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// True where a compositor owns the screen's selection and the probe shows it blends.
bool CompositorBlends(_XDisplay* display, int screen);

// Watches who owns _NET_WM_CM_S<screen> (XFixes selection events), so that a compositor
// started or stopped mid-run is noticed at the next step.
class CompositorWatch {
 public:
  CompositorWatch(_XDisplay* display, int screen);
  // Looks at one event from the queue; true if it was the selection's.
  bool Note(const _XEvent& event);
  // True once since the owner last changed. Takes the selection's events that have come,
  // but makes no round trip: with nothing new it costs a look at the connection.
  bool TakeChange();
  // Whether the selection had an owner at the last change taken.
  bool Owned() const { return owned_; }

 private:
  _XDisplay* display_;
  int event_base_ = -1;  // -1: no XFixes, nothing is watched
  bool changed_ = false;
  bool owned_ = false;
};

// CompositorBlends spread over steps, for a compositor that took the selection mid-flight:
// the probe stays mapped, and each Look reads its one pixel back once.
class BlendProbe {
 public:
  enum class Seen { kBlends, kNotYet, kNever };
  // Null where the server has no 32-bit TrueColor visual (nothing can blend).
  static std::unique_ptr<BlendProbe> Start(_XDisplay* display, int screen,
                                           std::int64_t give_up_micros);
  ~BlendProbe();
  BlendProbe(const BlendProbe&) = delete;
  BlendProbe& operator=(const BlendProbe&) = delete;
  // kNever once give_up_micros have passed since the start without a blended pixel.
  Seen Look();
  // Since the start.
  std::int64_t Elapsed() const;

 private:
  BlendProbe(_XDisplay* display, int screen);
  _XDisplay* display_;
  int screen_;
  unsigned long under_ = 0, probe_ = 0, colormap_ = 0;
  std::int64_t started_ = 0, give_up_ = 0;
};

class OverlayWindow {
 public:
  // The window, mapped and on top; null where the server has no 32-bit TrueColor visual.
  static std::unique_ptr<OverlayWindow> Create(_XDisplay* display, int screen, int width,
                                               int height, bool blind = false);
  ~OverlayWindow();  // the window goes, and with it everything drawn into it
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  unsigned long window() const { return window_; }
  // Above every other window again, if something went above it.
  void Raise();
  // dst holds what the root showed there; makes it what the program reads.
  void Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // The blind read (overlay.h): fills the on-screen part of dst.
  void ComposeUnseen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                     std::int64_t stride) const {
    overlay_.ComposeUnseen(x, y, w, h, dst, stride);
  }
  // True where the window takes the pointer: it selects EnterWindowMask, LeaveWindowMask
  // and PointerMotionMask, and its events tell where the pointer is.
  bool Blind() const { return blind_; }
  // Takes the pointer everywhere but in the box of `reach` pixels each way around `home`.
  void CutHomeBox(CursorPoint home, int reach);
  // Into the overlay, flushed before it returns.
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);
  // Returns once the composited screen shows every opaque pixel written since the last
  // call (looked at through the root, for two seconds at most), and the compositor has had
  // time to show the ones that turned transparent.
  void Settle();

  // A compositor shows a change of the overlay within this time of its flush.
  static constexpr std::int64_t kRepaintMicros = 100'000;

 private:
  OverlayWindow(_XDisplay* display, int width, int height);
  void NoteRepaints();
  // True where the root shows every opaque overlay pixel in r, or where it cannot be told.
  bool ShowsOpaque(const ScreenRect& r);

  _XDisplay* display_;
  overlay::Overlay overlay_;
  unsigned long window_ = 0, colormap_ = 0;
  void* visual_ = nullptr;           // Visual*
  void* gc_ = nullptr;               // GC
  std::vector<std::uint32_t> rows_;  // the changed part of the picture, as sent
  std::int64_t last_flush_ = 0;
  unsigned long root_ = 0;
  bool root_rgb_ = false;  // the root's pixels are 0x..RRGGBB, so they can be compared
  bool blind_ = false;
  ScreenRect unsettled_{};  // bounds what was written since the last Settle
};

}  // namespace platform::x11
