// The flight's geometry as the program was drawn: where the banner stands, the play area the
// saucer wraps around, the saucer's cell and the chase's reach. The modes fly by these
// numbers, and the tests that look for the banner, the saucer or the leftward legs' starting
// cells take them from here instead of writing them again.
#pragma once

#include <cstdint>

namespace design {

// The saucer's cell: one frame of the strip.
inline constexpr std::int32_t kFrameWidth = 77;
inline constexpr std::int32_t kFrameHeight = 65;

// The two-line banner, written once at the start of wander mode and never erased.
inline constexpr std::int32_t kBannerX = 600;
inline constexpr std::int32_t kBannerY = 500;
inline constexpr std::int32_t kBannerLineY = 515;  // the second line's top

// The side of the background box as the modes set it at their start and before most legs;
// a climb sets its own from where it starts.
inline constexpr std::int32_t kBackSize = 1000;

// Wander mode's play area. Past kWrapRight the saucer comes back at kWrapLeft; above kTop it
// comes back at kBottom, below kBottom at kTop.
inline constexpr std::int32_t kWrapRight = 900;
inline constexpr std::int32_t kWrapLeft = -50;
inline constexpr std::int32_t kTop = -75;
inline constexpr std::int32_t kBottom = 700;
// Where the first turn starts.
inline constexpr std::int32_t kStartX = 0;
inline constexpr std::int32_t kStartY = 550;

// A leftward leg is flown only from right of kLeftwardFrom, on the row kLeftwardRow below the
// play area (so the next turn puts the saucer back at the top). Its starting cell is never
// saved, so it keeps what the leg drew there last: every such cell lies in the box below.
inline constexpr std::int32_t kLeftwardFrom = 800;
inline constexpr std::int32_t kLeftwardRow = 900;
inline constexpr std::int32_t kLeftwardStartsX = kLeftwardFrom + 1;
inline constexpr std::int32_t kLeftwardStartsWidth = kWrapRight + kFrameWidth - kLeftwardStartsX;

// Everything a whole flight draws on, from the screen's top-left corner: the saucer is back
// at the left before it passes kWrapRight by a cell, and its lowest row is the leftward
// legs'. The banner lies inside. A screen smaller than this (a preview) is shown scaled.
inline constexpr std::int32_t kFlightWidth = kWrapRight + kFrameWidth;
inline constexpr std::int32_t kFlightHeight = kLeftwardRow + kFrameHeight;

// Chase mode: the saucer is within reach of the cursor when the cursor is at most this far
// right of its left edge (75, not the frame's 77).
inline constexpr std::int32_t kReach = 75;

}  // namespace design
