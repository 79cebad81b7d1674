// The Windows desktop's tuning, in one place: how the overlay groups, keeps and times its
// windows (how long Settle looks is every overlay's: platform/overlay/tuning.h).
// Microseconds end in Us, pixels in Px.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::win32::tuning {

// The side of the cells opaque pixels are grouped by: groups further apart than this get
// windows of their own.
inline constexpr int kCellPx = 64;
// Hidden windows kept for reuse, at most: making a window costs ten times an update.
inline constexpr std::size_t kSpares = 8;
// A composition shows a change of a window within this time of its update.
inline constexpr std::int64_t kRepaintUs = 50'000;
// How often the overlay looks whether a window not ours went above one of ours.
inline constexpr std::int64_t kTopCheckUs = 100'000;
// The keyed screen is painted in bands of at most this many bytes of picture.
inline constexpr std::int64_t kPaintBandBytes = std::int64_t{4} << 20;

}  // namespace platform::win32::tuning
