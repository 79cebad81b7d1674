// How a TrueColor visual lays out its channels, and pixels between it and 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <string>

namespace platform::x11 {

// How a TrueColor visual of any depth lays out red, green and blue. Pixels go between it
// and 0x00RRGGBB so that what is read writes back as the very same screen pixel:
// - a channel of fewer than 8 bits reads with its bits repeated down to 8 (5-bit 10110 as
//   10110101) and writes back as its top bits;
// - a channel of more than 8 bits reads as its top 8, and the bits below them ride along in
//   the pixel's top byte (red's lowest), which the program leaves as it is. A pixel whose
//   top byte is 0, a colour of the program's own, writes with its 8 bits repeated down.
struct PixelFormat {
  int depth = 24;
  unsigned long red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
  // Every bit of the depth outside the colour masks: alpha, set opaque on writes.
  unsigned long opaque_bits = 0;
  // `visual` is a Visual*. Returns false with the reason when the visual is not TrueColor or
  // its channels are not that (more than 8 bits in all below the top 8 of each).
  static bool FromVisual(const void* visual, int depth, PixelFormat* format, std::string* why);

  // One screen pixel as 0x00RRGGBB (with the top byte above for deep channels), and back.
  std::uint32_t ToColour(unsigned long pixel) const;
  unsigned long ToPixel(std::uint32_t colour) const;
};

}  // namespace platform::x11
