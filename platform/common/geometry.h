// Rectangle arithmetic every backend does around ScreenRect (port.h): moving a rectangle
// into another's coordinates, bounding boxes whose edges may pass 32 bits, loops over bands
// of rows, and the black a read gives around the part of it that lies on the screen.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

#include "platform/port.h"

namespace platform {

// r moved by (dx, dy): into the coordinates of a surface whose corner lies at (-dx, -dy).
constexpr ScreenRect Offset(const ScreenRect& r, std::int32_t dx, std::int32_t dy) {
  return ScreenRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// `part` (of the rectangle whose corner is (x, y), as Clip gives it) in that rectangle's own
// coordinates, taken in 64 bits: x and y may lie anywhere, the result within the rectangle.
constexpr ScreenRect RelativeTo(const ScreenRect& part, std::int32_t x, std::int32_t y) {
  return ScreenRect{
      std::int32_t(std::int64_t{part.left} - x), std::int32_t(std::int64_t{part.top} - y),
      std::int32_t(std::int64_t{part.right} - x), std::int32_t(std::int64_t{part.bottom} - y)};
}

// A bounding box built up one rectangle at a time, its edges in 64 bits, so that boxes
// reaching past the 32-bit screen coordinates can be told and dropped.
class Bounds {
 public:
  void Add(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    left_ = std::min(left_, left), top_ = std::min(top_, top);
    right_ = std::max(right_, right), bottom_ = std::max(bottom_, bottom);
  }
  // True while nothing with an area was added.
  bool Empty() const { return right_ <= left_ || bottom_ <= top_; }
  // True where every edge is a 32-bit coordinate.
  bool Fits32() const {
    return left_ >= INT32_MIN && top_ >= INT32_MIN && right_ <= INT32_MAX && bottom_ <= INT32_MAX;
  }
  std::int64_t Left() const { return left_; }
  std::int64_t Top() const { return top_; }
  std::int64_t Right() const { return right_; }
  std::int64_t Bottom() const { return bottom_; }
  // The box, where it is not Empty and Fits32.
  ScreenRect Rect() const {
    return ScreenRect{std::int32_t(left_), std::int32_t(top_), std::int32_t(right_),
                      std::int32_t(bottom_)};
  }

 private:
  std::int64_t left_ = INT64_MAX, top_ = INT64_MAX, right_ = INT64_MIN, bottom_ = INT64_MIN;
};

// How many rows of row_bytes fit in most_bytes; at least one, so a wide row still goes.
constexpr int RowsPerBand(std::int64_t most_bytes, std::int64_t row_bytes) {
  if (row_bytes <= 0) return INT_MAX;
  return int(std::clamp<std::int64_t>(most_bytes / row_bytes, 1, INT_MAX));
}

// Calls fn(top, n) for rows [0, rows) in bands of band_rows (the last one shorter), top to
// bottom. fn may return bool: false stops the loop, and ForBands returns false.
template <class Fn>
bool ForBands(int rows, int band_rows, Fn fn) {
  const int band = std::max(band_rows, 1);
  for (int top = 0; top < rows; top += band) {
    const int n = std::min(band, rows - top);
    if constexpr (std::is_same_v<decltype(fn(top, n)), bool>) {
      if (!fn(top, n)) return false;
    } else {
      fn(top, n);
    }
  }
  return true;
}

// Fills with black every pixel of the w x h rectangle at dst (row stride in pixels) outside
// `inner` (in the rectangle's own coordinates, within it; empty: the whole rectangle).
inline void FillOutside(Pixel* dst, std::int64_t stride, int w, int h, const ScreenRect& inner) {
  if (w <= 0 || h <= 0) return;
  const bool none = inner.Empty();
  for (int row = 0; row < h; ++row) {
    Pixel* out = dst + std::int64_t{row} * stride;
    if (none || row < inner.top || row >= inner.bottom) {
      std::fill_n(out, w, Pixel{0});
      continue;
    }
    std::fill(out, out + inner.left, Pixel{0});
    std::fill(out + inner.right, out + w, Pixel{0});
  }
}

}  // namespace platform
