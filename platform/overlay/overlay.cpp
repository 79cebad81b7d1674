#include "platform/overlay/overlay.h"

#include <algorithm>

namespace platform::overlay {

namespace {

ScreenRect Bound(const ScreenRect& a, const ScreenRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return ScreenRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

}  // namespace

Overlay::Overlay(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      picture_(std::size_t(width_) * std::size_t(height_), 0),
      seen_(picture_.size(), 0) {}

bool Overlay::Clip(std::int32_t x, std::int32_t y, int w, int h, ScreenRect* on) const {
  if (w <= 0 || h <= 0) return false;
  const std::int64_t l = std::max<std::int64_t>(x, 0), t = std::max<std::int64_t>(y, 0);
  const std::int64_t r = std::min<std::int64_t>(std::int64_t{x} + w, width_);
  const std::int64_t b = std::min<std::int64_t>(std::int64_t{y} + h, height_);
  if (r <= l || b <= t) return false;
  *on = ScreenRect{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
  return true;
}

void Overlay::Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                      std::int64_t stride) {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    Pixel* out = dst + (sy - std::int64_t{y}) * stride + (on.left - std::int64_t{x});
    const std::size_t row = Index(on.left, sy);
    const std::uint32_t* cell = &picture_[row];
    std::uint32_t* seen = &seen_[row];
    for (std::int32_t i = 0; i < on.right - on.left; ++i) {
      if (cell[i]) {
        out[i] = cell[i] & kColour;
      } else if (seen[i] & kPending) {
        // The capture may still show the opaque colour this pixel had: what was written
        // here, the desktop as last seen, is what the screen is about to show.
        out[i] = seen[i] & kColour;
      } else {
        out[i] &= kColour;
        seen[i] = out[i] | kSeen;
      }
    }
  }
}

void Overlay::ComposeUnseen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) const {
  ScreenRect on;
  if (!Clip(x, y, w, h, &on)) return;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    Pixel* out = dst + (sy - std::int64_t{y}) * stride + (on.left - std::int64_t{x});
    const std::uint32_t* cell = &picture_[Index(on.left, sy)];
    for (std::int32_t i = 0; i < on.right - on.left; ++i)
      out[i] = cell[i] ? cell[i] & kColour : kLiveDesktop;
  }
}

ScreenRect Overlay::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  ScreenRect on, changed{}, turned{};
  if (!Clip(x, y, w, h, &on)) return changed;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const Pixel* in = src + (sy - std::int64_t{y}) * stride + (on.left - std::int64_t{x});
    const std::size_t row = Index(on.left, sy);
    std::uint32_t* cell = &picture_[row];
    std::uint32_t* seen = &seen_[row];
    std::int32_t first = -1, last = -1, first_turned = -1, last_turned = -1;
    for (std::int32_t i = 0; i < on.right - on.left; ++i) {
      const std::uint32_t p = in[i] & kColour;
      std::uint32_t now;
      if (in[i] == kLiveDesktop || ((seen[i] & kSeen) && (seen[i] & kColour) == p)) {
        now = 0;
        if (cell[i]) {
          seen[i] |= kPending;
          if (first_turned < 0) first_turned = i;
          last_turned = i;
        }
      } else {
        now = kOpaque | p;
        seen[i] &= ~kPending;
      }
      if (cell[i] != now) {
        cell[i] = now;
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first >= 0) changed = Bound(changed, {on.left + first, sy, on.left + last + 1, sy + 1});
    if (first_turned >= 0)
      turned = Bound(turned, {on.left + first_turned, sy, on.left + last_turned + 1, sy + 1});
  }
  pending_ = Bound(pending_, turned);
  return changed;
}

void Overlay::Repainted() {
  for (std::int32_t sy = pending_.top; sy < pending_.bottom; ++sy) {
    std::uint32_t* seen = &seen_[Index(pending_.left, sy)];
    for (std::int32_t i = 0; i < pending_.right - pending_.left; ++i) seen[i] &= ~kPending;
  }
  pending_ = ScreenRect{};
}

}  // namespace platform::overlay
