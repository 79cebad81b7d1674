// How a backend hosts an overlay (overlay.h) on its windows or surfaces: the grid of tiles
// they are cut into, the read through the overlay, the clock that says when the compositor
// has surely repainted, and the settle that looks until what was written shows. The rule is
// the overlay's; these are the steps every host takes around it, written once, so that a
// change to the repaint policy is one edit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/overlay/overlay.h"
#include "platform/overlay/tuning.h"
#include "platform/port.h"

namespace platform::overlay {

// A width x height screen (or output) cut into tiles of tile_w x tile_h pixels, row by row,
// the last ones cut at the edges: a window or surface to a tile that holds something opaque.
class TileGrid {
 public:
  TileGrid() = default;
  TileGrid(int width, int height, int tile_w, int tile_h);

  int Count() const { return across_ * down_; }
  int Across() const { return across_; }
  int Down() const { return down_; }
  // The tile's rectangle, in the grid's pixels.
  ScreenRect Tile(int i) const;
  // Calls each(i, part) for every tile r touches (r non-empty and within the grid), row by
  // row, with the part of r in that tile.
  template <class Each>
  void ForTiles(const ScreenRect& r, Each each) const {
    const int i0 = r.left / tile_w_, i1 = int((r.right - 1) / tile_w_);
    const int j0 = r.top / tile_h_, j1 = int((r.bottom - 1) / tile_h_);
    for (int j = j0; j <= j1; ++j)
      for (int k = i0; k <= i1; ++k) {
        const int i = j * across_ + k;
        each(i, Tile(i).Clip(r));
      }
  }

 private:
  int width_ = 0, height_ = 0, tile_w_ = 1, tile_h_ = 1, across_ = 0, down_ = 0;
};

// The compositor shows a change of the overlay within `repaint_us` of its flush: noted at
// each flush, and checked as a read composes, so that captures taken that long after show
// the desktop again where the overlay turned transparent.
class RepaintClock {
 public:
  // now: the backend's monotonic clock in microseconds.
  RepaintClock(std::int64_t repaint_us, std::int64_t (*now)())
      : repaint_us_(repaint_us), now_(now) {}
  // What was written has just gone to the compositor.
  void Flushed() { last_flush_ = now_(); }
  // Tells the overlay it was repainted, where the last flush is that long ago.
  void Check(Overlay& overlay) const;
  // Microseconds until the last flush is surely shown (0 or less: it is).
  std::int64_t LeftUs() const { return last_flush_ + repaint_us_ - now_(); }

 private:
  std::int64_t repaint_us_;
  std::int64_t (*now_)();
  std::int64_t last_flush_ = 0;
};

// Fills the on-screen part `on` of a read (non-empty; dst is its top-left pixel, stride that
// of the read) with what the screen shows there; false where nothing could be captured.
using Capture = std::function<bool(const ScreenRect& on, Pixel* dst, std::int64_t stride)>;

// The w x h read at (x, y) through the overlay, as overlay.h says: black off the screen;
// blind (no capture), the blind read; seeing, what was seen elsewhere goes (Forget), each of
// `parts` (the outputs' rectangles on the screen; the whole screen where there is one) is
// captured where the read covers it, `clock` (where there is one) is checked, and the
// capture composed, or read blind where it failed. An empty read reads nothing.
void ReadThrough(Overlay& overlay, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                 std::int64_t stride, std::span<const ScreenRect> parts, const Capture& capture,
                 const RepaintClock* clock);

// Looks until `shown` is true, or timeout_us have passed on `now`, napping between looks
// (nap: the backend's pause of about kSettleNapUs, letting the system show meanwhile). True
// where it was shown.
bool SettleUntilShown(const std::function<bool()>& shown, std::int64_t (*now)(),
                      const std::function<void()>& nap, std::int64_t timeout_us = kSettleTimeoutUs);

}  // namespace platform::overlay
