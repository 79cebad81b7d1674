/*
 * Implements the steps every host shares around an Overlay: the tile arithmetic of TileGrid, the
 * RepaintClock check that clears pending pixels once a flush is old enough, the
 * capture-and-compose of a read, and a polling settle loop. ReadThrough drops sightings outside
 * the read, then captures each output and composes it. It checks the clock before composing, so a
 * capture taken after the repaint delay is composed with the pending flags already cleared.
 */
#include "platform/overlay/host.h"

#include <algorithm>

#include "platform/common/geometry.h"

namespace platform::overlay {

TileGrid::TileGrid(int width, int height, int tile_w, int tile_h)
    : width_(width), height_(height), tile_w_(std::max(tile_w, 1)), tile_h_(std::max(tile_h, 1)) {
  // Ceiling division, with at least one tile even for a zero size. A width of 1000 with 256-wide
  // tiles gives 4 across, and Tile cuts the last one to 232.
  across_ = (std::max(width, 1) + tile_w_ - 1) / tile_w_;
  down_ = (std::max(height, 1) + tile_h_ - 1) / tile_h_;
}

ScreenRect TileGrid::Tile(int i) const {
  const int l = (i % across_) * tile_w_, t = (i / across_) * tile_h_;
  return ScreenRect{l, t, std::min(l + tile_w_, width_), std::min(t + tile_h_, height_)};
}

void RepaintClock::Check(Overlay& overlay) const {
  // Only an overlay with pending pixels is told. With repaint_us 50000, a flush 60000 microseconds
  // ago clears the pending flags.
  if (overlay.RepaintPending() && now_() - last_flush_ >= repaint_us_) overlay.Repainted();
}

void ReadThrough(Overlay& overlay, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                 std::int64_t stride, std::span<const ScreenRect> parts, const Capture& capture,
                 const RepaintClock* clock) {
  if (w <= 0 || h <= 0) return;
  // Black where no capture lands: off the screen, and in the gaps between outputs.
  ScreenRect captured{};
  // With one output, only the part of the read outside it is blackened up front. With several
  // outputs the whole read is blackened, and each output's capture then covers its own part, so
  // the gaps stay black.
  if (capture && parts.size() == 1) {
    const ScreenRect on = parts[0].Clip(x, y, w, h);
    if (!on.Empty()) captured = RelativeTo(on, x, y);
  }
  FillOutside(dst, stride, w, h, captured);
  if (!capture) return overlay.ComposeUnseen(x, y, w, h, dst, stride);
  // Tiles that are wholly outside the read's on-screen part lose their seen colours unless they
  // hold opaque or pending pixels.
  overlay.Forget(ScreenRect{0, 0, overlay.Width(), overlay.Height()}.Clip(x, y, w, h));
  for (const ScreenRect& part : parts) {
    const ScreenRect on = part.Clip(x, y, w, h);
    if (on.Empty()) continue;
    Pixel* at = dst + (std::int64_t{on.top} - y) * stride + (std::int64_t{on.left} - x);
    const int pw = int(on.Width()), ph = int(on.Height());
    // A capture that failed shows nothing of the desktop: the overlay keeps its last sight
    // there, and the next read tries again.
    if (!capture(on, at, stride)) {
      overlay.ComposeUnseen(on.left, on.top, pw, ph, at, stride);
      continue;
    }
    // Checked before Compose, so pixels whose turn to see-through has surely been repainted are
    // composed as desktop.
    if (clock) clock->Check(overlay);
    overlay.Compose(on.left, on.top, pw, ph, at, stride);
  }
}

bool SettleUntilShown(const std::function<bool()>& shown, std::int64_t (*now)(),
                      const std::function<void()>& nap, std::int64_t timeout_us) {
  const std::int64_t until = now() + timeout_us;
  for (;;) {
    // shown is looked at before the deadline, so even a zero timeout looks once, and the last look
    // comes just before giving up.
    if (shown()) return true;
    if (now() >= until) return false;
    nap();
  }
}

}  // namespace platform::overlay
