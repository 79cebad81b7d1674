#include "platform/overlay/overlay.h"

#include <algorithm>

namespace platform::overlay {

Overlay::Overlay(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      picture_(std::size_t(width_) * std::size_t(height_), 0),
      seen_(picture_.size(), 0) {}

bool Overlay::Clip(std::int32_t x, std::int32_t y, int w, int h, ScreenRect* on) const {
  *on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  return !on->Empty();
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
        // here, the desktop as last seen (or the live desktop itself), is what the screen is
        // about to show.
        out[i] = seen[i] & kSeen ? seen[i] & kColour : kLiveDesktop;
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
    const std::size_t row = Index(on.left, sy);
    const std::uint32_t* cell = &picture_[row];
    const std::uint32_t* seen = &seen_[row];
    for (std::int32_t i = 0; i < on.right - on.left; ++i)
      out[i] = cell[i] ? cell[i] & kColour : seen[i] & kSeen ? seen[i] & kColour : kLiveDesktop;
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
    if (first >= 0) changed = changed.Union({on.left + first, sy, on.left + last + 1, sy + 1});
    if (first_turned >= 0)
      turned = turned.Union({on.left + first_turned, sy, on.left + last_turned + 1, sy + 1});
  }
  pending_ = pending_.Union(turned);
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
