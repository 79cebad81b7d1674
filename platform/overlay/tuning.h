// How long an overlay's backend waits for the compositor, in one place (Us: microseconds).
#pragma once

#include <cstdint>

namespace platform::overlay {

// Settle looks at the screen until the opaque pixels written show, this long at most.
inline constexpr std::int64_t kSettleTimeoutUs = 2'000'000;
// Between two such looks.
inline constexpr std::int64_t kSettleNapUs = 5'000;

}  // namespace platform::overlay
