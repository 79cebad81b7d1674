// The overlay on Windows: where a layered window can be made, what the program writes goes
// into layered, click-through, topmost windows over every other one instead of onto the
// screen's device context, so the windows beneath stay live (under the desktop window
// manager, which composes them, the screen DC's pixels are the windows' own and would be
// painted over at their next repaint). Which written pixels stay opaque is the shared rule
// (platform/overlay).
//
// Two kinds of window, chosen by whether the desktop window manager composes:
// - Composed (Windows 8 and later always): small windows, no larger than what is drawn.
//   Each shows one group of opaque pixels (the saucer, the banner, a leftward leg's starting
//   cell) at their bounds. A write redraws the windows it touches: the opaque pixels there
//   are grouped anew (cells of tuning::kCellPx pixels that touch make one group), and each group
//   gets one of those windows, moved, sized and given its picture by one UpdateLayeredWindow; so a
//   step of a leg is one small update of the window that follows the saucer (a full-screen one
//   costs tens of ms). Windows no group needs are hidden and kept for the next group: making a
//   window costs ten times an update.
// - Not composed (Wine, Windows without composition): one colour-keyed layered window over
//   the whole screen, painted with BitBlt only where the picture changes. There a layered
//   window smaller than the screen shows its see-through pixels black (Wine in a virtual
//   desktop, measured: the windows beneath never repaint what it leaves uncovered), while
//   one over the whole screen shows them, live, through its key.
//
// Reads: the screen is copied through the screen DC and the copy goes through the rule's
// Compose. Where the system leaves the windows out of screen copies
// (SetWindowDisplayAffinity with WDA_EXCLUDEFROMCAPTURE, Windows 10 2004 and later), the copy
// is the desktop beneath everywhere; where it does not (Wine, older Windows), the copy shows
// the overlay too, and the rule keeps reads right: opaque overlay pixels read as their own
// colour, and a pixel just turned see-through as what was written there until the windows
// are known to be repainted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/overlay/host.h"
#include "platform/overlay/overlay.h"
#include "platform/port.h"
#include "platform/win32/dib.h"

struct HDC__;
struct HWND__;
struct HINSTANCE__;

namespace platform::win32 {

class LayeredOverlay {
 public:
  // What the system's screen copy shows beneath the overlay, for a test that stands in for
  // the copy of a system that leaves the overlay out: fills the w x h rectangle at (x, y)
  // (screen pixels, all on the screen) into dst.
  using Capture = std::function<void(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                                     std::int64_t stride)>;

  enum class Kind {
    kAuto,         // kWindows where the desktop window manager composes, else kKeyedScreen
    kWindows,      // the small windows, each at the bounds of what it shows
    kKeyedScreen,  // one colour-keyed window over the whole screen, painted where it changes
  };
  // The overlay over the screen of width x height pixels whose corner is (origin_x, origin_y)
  // in the system's pixels, its windows of the class named; null where a layered window
  // cannot be made and shown (the probe's UpdateLayeredWindow fails).
  static std::unique_ptr<LayeredOverlay> Create(HINSTANCE__* instance, const wchar_t* window_class,
                                                HDC__* screen_dc, int origin_x, int origin_y,
                                                int width, int height, Kind kind = Kind::kAuto);
  ~LayeredOverlay();  // every window goes, and with it everything drawn
  LayeredOverlay(const LayeredOverlay&) = delete;
  LayeredOverlay& operator=(const LayeredOverlay&) = delete;

  // Reads the screen through the overlay: what the program reads, as port.h says.
  void Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // Into the overlay's windows, shown when it returns as far as the system allows.
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);
  // Returns once the windows show what was written: opaque pixels seen on the screen (two
  // seconds at most), and the time a composition takes to show see-through ones given.
  void Settle();

  // Stands in for the system's copy of a system that leaves the overlay out (tests).
  void UseCapture(Capture capture);
  // How many windows the overlay shows now.
  std::size_t Windows() const { return shown_.size() + (screen_window_ ? 1 : 0); }
  Kind kind() const { return kind_; }
  // True for the keyed screen's window, whose WM_PAINT the window procedure hands to Paint.
  bool PaintsWindow(HWND__* window) const;
  // Paints the keyed screen's window where it shows part (screen pixels).
  void Paint(const ScreenRect& part);

 private:
  LayeredOverlay(int width, int height);
  // A window on the screen, showing the overlay's picture in r.
  struct Shown {
    HWND__* window;
    ScreenRect r;
  };
  // The groups of opaque pixels in u (on the screen): their bounds.
  std::vector<ScreenRect> Groups(const ScreenRect& u);
  ScreenRect OpaqueBounds(const ScreenRect& part);
  // Gives `window` the overlay's picture in r, moved and sized to it; shows it where `show`.
  bool Update(HWND__* window, const ScreenRect& r, bool show);
  HWND__* MakeWindow(const ScreenRect& r);
  // The small windows: those that show a changed pixel of r get the groups there anew.
  void Regroup(const ScreenRect& r);
  // Takes off the screen's list the windows that show a pixel of r; u grows to their bounds.
  std::vector<Shown> TakeTouched(const ScreenRect& r, ScreenRect* u);
  // The window for group g: the touched one that showed most of it, else a spare, else a
  // new one; `show` where it is not on the screen yet.
  HWND__* WindowFor(const ScreenRect& g, std::vector<Shown>* touched, bool* show);
  // Hides windows no group needs, kept for the next up to tuning::kSpares.
  void Retire(const std::vector<Shown>& windows);
  bool MakeScreen();
  // Wine maps a window it was asked to show only when the thread next looks at its
  // messages: this look does it.
  static void LetTheSystemShow();
  // Above every other window again, if a window not ours went above one of ours.
  void KeepOnTop();
  // True where the screen shows every opaque pixel of r as written (or it cannot be told).
  bool ShowsOpaque(const ScreenRect& r);
  // The system's copy of r, or where `as_read`, the copy reads take (the stand-in's); false
  // (r black) where GDI had no room for it.
  bool CaptureScreen(const ScreenRect& r, Pixel* dst, std::int64_t stride, bool as_read);

  overlay::Overlay overlay_;
  overlay::TileGrid cells_;        // the cells opaque pixels are grouped by
  overlay::RepaintClock repaint_;  // noted at each update
  HINSTANCE__* instance_ = nullptr;
  const wchar_t* class_ = nullptr;
  HDC__* screen_dc_ = nullptr;
  int origin_x_ = 0, origin_y_ = 0;
  std::vector<Shown> shown_;
  std::vector<HWND__*> spares_;      // hidden
  std::vector<std::uint32_t> scan_;  // the picture of a write's windows, grouped
  // A window's picture as UpdateLayeredWindow takes it, and the copies of the screen.
  HDC__* memory_dc_ = nullptr;
  MemoryDib picture_;  // in memory_dc_
  HDC__* capture_dc_ = nullptr;
  MemoryDib copy_;                // in capture_dc_: the copies of the screen
  bool excluded_ = false;         // reads take the copy as the desktop beneath
  bool system_excludes_ = false;  // the system leaves the windows out of its copies
  Kind kind_ = Kind::kWindows;
  HWND__* screen_window_ = nullptr;  // the keyed screen's
  HDC__* screen_window_dc_ = nullptr;
  Capture capture_;
  std::int64_t last_top_check_ = 0;
  ScreenRect unsettled_{};  // bounds what was written since the last Settle
};

}  // namespace platform::win32
