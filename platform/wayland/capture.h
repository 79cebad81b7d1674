// Reads of the screen: copies of what an output shows, through the compositor's screencopy,
// in bands of rows so a copy's memory stays small however large the read.
#pragma once

#include <cstdint>

#include "platform/port.h"

namespace platform::wayland {

struct Output;

// Copies what the output shows in the rectangle (screen pixels) into dst; false where the
// copy failed, came too late or in a buffer that cannot be read.
bool CaptureOutput(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                   std::int64_t stride);

}  // namespace platform::wayland
