// The overlay path on a composited X11 desktop. Where a compositor owns _NET_WM_CM_S<screen>
// and blends ARGB windows (a 1 x 1 probe of 50 % alpha, read back through the root, shows a
// blended value), the program draws into ARGB override-redirect windows with an empty input
// shape, no larger than what they show (below), instead of onto the root; reads still come
// from the root, which under such a compositor shows the composited picture. What is
// written turns into overlay pixels by the rule in platform/overlay. Without such a
// compositor the root path stays as it is.
//
// Where the root cannot be read (Xwayland under a Wayland compositor, which shows every
// window itself and the root nowhere), the overlay is blind (platform/overlay): nothing is
// looked at, and only what the program draws is opaque. There the X pointer is live only
// over X windows, so one window over the whole screen takes the pointer (a full input
// shape) until it has said where the pointer is, and then everywhere but the home box; its
// crossing and motion events are the exit watch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/overlay/host.h"
#include "platform/overlay/overlay.h"
#include "platform/port.h"
#include "platform/x11/tuning.h"
#include "platform/x11/x11_transfer.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// True where a compositor owns the screen's selection and the probe shows it blends.
bool CompositorBlends(_XDisplay* display, int screen);

// A 1 x 1 window of zaz's own, off the screen, that tells whether the root's children are
// redirected (a compositor has them drawn off the screen) now.
class RedirectWitness {
 public:
  RedirectWitness(_XDisplay* display, int screen);
  ~RedirectWitness();
  RedirectWitness(const RedirectWitness&) = delete;
  RedirectWitness& operator=(const RedirectWitness&) = delete;
  // A round trip; false where the server has no Composite.
  bool Redirected();

 private:
  _XDisplay* display_;
  unsigned long window_ = 0;
};

// Returns once the windows are no longer redirected (a compositor that has let go of the
// selection may still be taking its picture off the screen), or after kLetGoUs: what the
// root shows from then on is the windows' own pixels.
void WaitForTheCompositorToLetGo(_XDisplay* display, int screen);

// Watches who owns _NET_WM_CM_S<screen> (XFixes selection events), so that a compositor
// started or stopped mid-run is noticed at the next step.
class CompositorWatch {
 public:
  CompositorWatch(_XDisplay* display, int screen);
  // Looks at one event from the queue; true if it was the selection's.
  bool Note(const _XEvent& event);
  // True once since the owner last changed. Takes the selection's events that have come,
  // but makes no round trip: with nothing new it costs a look at the connection, or nothing
  // where `read` is false (the connection was just read up to now).
  bool TakeChange(bool read = true);
  // Whether the selection had an owner at the last change taken.
  bool Owned() const { return owned_; }

 private:
  _XDisplay* display_;
  int event_base_ = -1;  // -1: no XFixes, nothing is watched
  bool changed_ = false;
  bool owned_ = false;
};

// CompositorBlends spread over steps, for a compositor that took the selection mid-flight:
// the probe stays mapped, and each Look reads its one pixel back once. Its pixel shows only
// where it is blended (and is taken down at once then): where it is shown raw it is the
// root's own pixel there, so a compositor that holds the selection without blending shows
// nothing of it, and no box read while it stands holds anything but the desktop.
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
  int x_ = 0;  // on the top row
  Pixel under_colour_ = 0, probe_colour_ = 0;
  std::int64_t started_ = 0, give_up_ = 0;
};

// The overlay's windows. Seeing, what is drawn lies in small windows, one to a pane of
// kPane x kPane screen pixels that holds something opaque: made when it first does, and
// destroyed once it holds nothing, so the overlay costs the server and the compositor what
// it shows, not the screen. Blind, one window lies over the whole screen, since it takes
// the pointer (Xwayland gives the pointer only to windows it shows), and is drawn into.
class OverlayWindow {
 public:
  // The overlay, with the blind one's window mapped on top; null where the server has no
  // 32-bit TrueColor visual. Its pixels go through `transfer`'s shared segment where they
  // can; the transfer outlives it.
  static std::unique_ptr<OverlayWindow> Create(_XDisplay* display, int screen, int width,
                                               int height, Transfer* transfer, bool blind = false);
  ~OverlayWindow();  // the windows go, and with them everything drawn into them
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  // The blind overlay's window, which takes the pointer (0 on a seeing one).
  unsigned long window() const { return blind_ ? panes_[0] : 0; }
  // Above every other window again, if something went above them.
  void Raise();
  // The read through the overlay (host.h): blind, the blind read; seeing, what the root
  // shows, composed.
  void Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // dst holds what the root showed there; makes it what the program reads.
  void Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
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

  // The rule's state: what is opaque, and what was seen of the desktop.
  const overlay::Overlay& Rule() const { return overlay_; }

  // The side of a seeing overlay's pane, in screen pixels (tuning.h).
  static constexpr int kPane = kPaneSide;

 private:
  OverlayWindow(_XDisplay* display, int width, int height, Transfer* transfer);
  // True where the root shows every opaque overlay pixel in r, or where it cannot be told.
  bool ShowsOpaque(const ScreenRect& r);
  // The pane's window, made and mapped on top.
  unsigned long MakePane(int i);
  // The part r of the overlay's picture into the pane's window.
  void Put(int i, const ScreenRect& r);

  _XDisplay* display_;
  overlay::Overlay overlay_;
  Transfer* transfer_;
  int screen_ = 0;
  unsigned long colormap_ = 0;
  void* visual_ = nullptr;  // Visual*
  void* gc_ = nullptr;      // GC, for plain puts
  // The panes, row by row: their windows, 0 where a pane has none.
  overlay::TileGrid grid_;
  std::vector<unsigned long> panes_;
  std::vector<std::uint32_t> rows_;  // the changed part of the picture, as sent
  overlay::RepaintClock repaints_;
  unsigned long root_ = 0;
  bool root_rgb_ = false;  // the root's pixels are 0x..RRGGBB, so they can be compared
  bool blind_ = false;
  ScreenRect unsettled_{};  // bounds what was written since the last Settle
};

}  // namespace platform::x11
