// A rotated or flipped output's copy comes as the output's own picture lies, before the
// compositor turns it; and a copy comes in device pixels, several to a screen pixel on a
// scaled output. These say which pixel of a copy stands for a screen pixel.
#pragma once

#include <wayland-client-protocol.h>

#include <cstdint>

namespace platform::wayland {

// A place in a copy of an output's picture: column u, row v.
struct CopyPoint {
  std::int64_t u = 0, v = 0;
  friend constexpr bool operator==(const CopyPoint&, const CopyPoint&) = default;
};

// True where the output is turned a quarter: its copy's width is the output's height.
constexpr bool Sideways(std::int32_t transform) {
  return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
         transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
         transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// Where pixel (i, r) of a w x h output (screen pixels, as the screen shows it) lies in the
// copy: the output's transform undone.
constexpr CopyPoint UntransformPixel(std::int32_t transform, std::int64_t w, std::int64_t h,
                                     std::int64_t i, std::int64_t r) {
  switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
      return {r, w - 1 - i};
    case WL_OUTPUT_TRANSFORM_180:
      return {w - 1 - i, h - 1 - r};
    case WL_OUTPUT_TRANSFORM_270:
      return {h - 1 - r, i};
    case WL_OUTPUT_TRANSFORM_FLIPPED:
      return {w - 1 - i, r};
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
      return {r, i};
    case WL_OUTPUT_TRANSFORM_FLIPPED_180:
      return {i, h - 1 - r};
    case WL_OUTPUT_TRANSFORM_FLIPPED_270:
      return {h - 1 - r, w - 1 - i};
    default:
      return {i, r};
  }
}

// Of `device` samples spanning `pixels` pixels, the one under the middle of pixel i: what a
// read gives for a pixel of a scaled copy.
constexpr std::uint64_t MiddleSample(std::uint64_t i, std::uint64_t pixels, std::uint64_t device) {
  return ((2 * i + 1) * device) / (2 * pixels);
}

}  // namespace platform::wayland
