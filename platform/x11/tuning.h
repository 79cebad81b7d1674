// The X11 backend's timeouts and sizes, in one place (Us: microseconds; Bytes; pixels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::x11 {

// How long the start waits for a blind overlay to hear where the pointer is. On a fresh
// Xwayland the true place comes 50-150 ms after the window is mapped.
inline constexpr std::int64_t kPointerWaitUs = 500'000;
// A compositor just started may take this long to blend.
inline constexpr std::int64_t kRecheckUs = 3'000'000;
// The overlay under a new compositor that has not blended by then goes: unblended it is
// black.
inline constexpr std::int64_t kUnblendedUs = 500'000;
// A compositor that has let go of the selection takes its picture off the screen within
// this time, or is taken to have done so.
inline constexpr std::int64_t kLetGoUs = 500'000;
// How long the probe at the start waits for a blended pixel.
inline constexpr std::int64_t kProbeUs = 500'000;
// After the root path is taken from the overlay, the windows that the compositor gave back
// are watched for this long, at most once in kLeftLookUs: the box's sight of them and the
// text drawn over them.
inline constexpr std::int64_t kLeftWatchUs = 2'000'000;
inline constexpr std::int64_t kLeftLookUs = 100'000;
// The probe looks for its place among this many pixels of the top row, from its right end.
inline constexpr int kProbeSearchPixels = 256;
// Between two looks of that probe.
inline constexpr std::int64_t kProbeNapUs = 5'000;
// A compositor shows a change of the overlay within this time of its flush.
inline constexpr std::int64_t kRepaintUs = 100'000;
// The side of a seeing overlay's pane (a window to each that holds something), in pixels.
inline constexpr int kPaneSide = 128;
// Rows of the screen taken at a time when the overlay comes mid-flight and sees it whole.
inline constexpr int kTakeOverlayBandRows = 64;
// The shared segment never grows past this; bigger transfers go in bands of whole rows,
// and so do plain ones, whose memory for one put is never bigger either.
inline constexpr std::int64_t kSegmentCapBytes = 1024 * 1024;
// The segment made at the start: big enough for a cell or a line of text.
inline constexpr std::size_t kFirstSegmentBytes = 256 * 1024;

}  // namespace platform::x11
