// A colour channel's bits as the 8 bits of a Pixel, and text's coverage blended over what
// lies beneath: the one way each is done, whichever backend reads or draws.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/port.h"

namespace platform {

// A channel of `bits` bits (1 to 16; v below 1 << bits) as 8 bits. Fewer than 8: the bits
// repeated downwards, so that all ones stay all ones and a read written back is the same
// pixel; more: the top 8 (the rest a deep screen's read keeps in the top byte, port.h).
constexpr std::uint32_t WidenChannel(std::uint32_t v, int bits) {
  if (bits >= 8) return (v >> (bits - 8)) & 0xFFu;
  std::uint32_t out = 0;
  for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? v << at : v >> -at;
  return out & 0xFFu;
}

// The channel of `pixel` under `mask` (contiguous bits; 0: no such channel) scaled to 0..255,
// rounded to the nearest. Unlike WidenChannel it does not keep a read bit for bit: it is the
// way to compare what a screen of any depth shows with a colour (a probe's pixel).
constexpr std::uint32_t ScaleChannel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned long v = (pixel & mask) >> std::countr_zero(mask);
  const unsigned long max = mask >> std::countr_zero(mask);
  return std::uint32_t((v * 255 + max / 2) / max);
}

// `colour` over `beneath` at coverage `alpha` (0: beneath, 255: colour), channel by channel,
// rounded to the nearest; the top byte is 0.
constexpr Pixel BlendOver(Pixel colour, Pixel beneath, int alpha) {
  Pixel p = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = int(colour >> shift) & 0xFF, u = int(beneath >> shift) & 0xFF;
    p |= Pixel((c * alpha + u * (255 - alpha) + 127) / 255) << shift;
  }
  return p;
}

}  // namespace platform
