// A step's pace and its pause as one deadline (Port::HoldThenSleep), on every clock.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

// When HoldThenSleep(not_before, ms) ends, asked at `now`: the hold's end (or now, where it
// has passed), then the pause.
constexpr std::int64_t HoldEndUs(std::int64_t not_before, std::int64_t now, std::uint32_t ms) {
  return std::max(not_before, now) + std::int64_t{ms} * 1000;
}

}  // namespace platform
