// The Wayland backend's tuning in one place. Times are in microseconds (Us).
#pragma once

#include <cstdint>

namespace platform::wayland {

// How long the start waits for the compositor to say where the pointer is.
inline constexpr std::int64_t kEnterWaitUs = 300'000;
// A frame callback that has not come by then (an output that shows nothing just now) no
// longer holds back what was written.
inline constexpr std::int64_t kFrameWaitUs = 50'000;
// How long Settle waits for every commit to be drawn.
inline constexpr std::int64_t kSettleWaitUs = 4 * kFrameWaitUs;
// Replies the compositor owes (configure, a copy of the screen).
inline constexpr std::int64_t kReplyWaitUs = 2'000'000;
// The most a copy of the screen takes at once.
inline constexpr std::int64_t kCaptureBytes = 1 << 20;
// The overlay's tiles, in screen pixels: what a drawn part costs is what its tiles hold.
inline constexpr int kTilePixels = 128;
// Screen rows a plane's buffer is filled by at a time where each pixel is made a block.
inline constexpr int kFillBandRows = 16;

}  // namespace platform::wayland
