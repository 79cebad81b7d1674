// The pixel formats a copy of the screen may come in, and what of them the backend can read:
// the four 8888 ones, the four 2101010 ones (their top 8 bits a channel) and RGB565. A
// compositor may offer several for one copy; the backend takes the best it can read.
#pragma once

#include <cstdint>

#include "platform/port.h"

namespace platform::wayland {

// How good `format` (a wl_shm format) is for a copy: higher is better, 0 where it cannot be
// read at all.
int FormatRank(std::uint32_t format);
// Bytes a pixel of `format` takes; 0 where it cannot be read.
int BytesPerPixel(std::uint32_t format);
// n pixels of `format` from `from` into 0x00RRGGBB.
void ConvertRow(std::uint32_t format, const void* from, int n, Pixel* to);

}  // namespace platform::wayland
