/*
 * Converts between pixel values of an X TrueColor visual and 32-bit colours laid out as
 * 0x..RRGGBB. FromVisual accepts or rejects a visual and fills in the masks. ToColour turns a
 * pixel into a colour: each channel's top eight bits go to its byte, and any bits beyond eight are
 * packed into the top byte. ToPixel undoes this and also sets the visual's bits that lie outside
 * every channel.
 */
#include "platform/x11/x11_pixel_format.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>

#include "platform/common/pixels.h"

namespace platform::x11 {

namespace {

const char* ClassName(int c) {
  switch (c) {
    case StaticGray:
      return "StaticGray";
    case GrayScale:
      return "GrayScale";
    case StaticColor:
      return "StaticColor";
    case PseudoColor:
      return "PseudoColor";
    case TrueColor:
      return "TrueColor";
    case DirectColor:
      return "DirectColor";
  }
  return "unknown";
}

// A run of set bits, nothing else.
bool Contiguous(unsigned long mask) {
  // Drops the trailing zeros, then checks that the rest is all ones: 0xFF00 becomes 0xFF, and 0xFF
  // & 0x100 is 0.
  return mask != 0 &&
         ((mask >> std::countr_zero(mask)) & ((mask >> std::countr_zero(mask)) + 1)) == 0;
}

int Shift(unsigned long mask) { return std::countr_zero(mask); }
int Bits(unsigned long mask) { return std::popcount(mask); }

}  // namespace

bool PixelFormat::FromVisual(const void* v, int depth, PixelFormat* format, std::string* why) {
  const Visual* visual = static_cast<const Visual*>(v);
  const unsigned long r = visual->red_mask, g = visual->green_mask, b = visual->blue_mask;
  const bool channels = Contiguous(r) && Contiguous(g) && Contiguous(b) && (r & g) == 0 &&
                        (r & b) == 0 && (g & b) == 0;
  // The bits below each channel's top 8 must fit the top byte of a 0x00RRGGBB pixel.
  int below = 0;
  for (unsigned long m : {r, g, b}) below += std::max(Bits(m) - 8, 0);
  // A 10-bit-per-channel visual has 2 extra bits in each channel, 6 in all, and is accepted. More
  // than 8 extra bits in all would not fit the top byte.
  if (visual->c_class != TrueColor || !channels || below > 8) {
    *why = "a " + std::to_string(depth) + "-bit " + ClassName(visual->c_class) +
           " visual; zaz needs TrueColor";
    return false;
  }
  format->depth = depth;
  format->red_mask = r;
  format->green_mask = g;
  format->blue_mask = b;
  // For depth 32, masks 0xFF0000, 0xFF00 and 0xFF leave opaque_bits at 0xFF000000.
  const unsigned long all = depth >= 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
  format->opaque_bits = all & ~(r | g | b);
  return true;
}

std::uint32_t PixelFormat::ToColour(unsigned long pixel) const {
  std::uint32_t colour = 0;
  int low_at = 24;  // where the next channel's low bits go
  const unsigned long masks[] = {red_mask, green_mask, blue_mask};
  for (int c = 0; c < 3; ++c) {
    const int n = Bits(masks[c]);
    const unsigned v = unsigned((pixel & masks[c]) >> Shift(masks[c]));
    const unsigned top = WidenChannel(v, n);
    if (n >= 8) {
      // Kept as their difference from the repeated top bits, so that 0 means "repeated".
      const int extra = n - 8;
      // When n is 8, extra is 0, so low and repeated are both 0 and nothing is packed.
      const unsigned low = v & ((1u << extra) - 1), repeated = top >> (8 - extra);
      colour |= std::uint32_t(low ^ repeated) << low_at;
      low_at += extra;
    }
    colour |= std::uint32_t(top) << (16 - 8 * c);
  }
  return colour;
}

unsigned long PixelFormat::ToPixel(std::uint32_t colour) const {
  unsigned long pixel = opaque_bits;
  int low_at = 24;
  const unsigned long masks[] = {red_mask, green_mask, blue_mask};
  for (int c = 0; c < 3; ++c) {
    const int n = Bits(masks[c]);
    const unsigned top = (colour >> (16 - 8 * c)) & 0xFF;
    unsigned v = 0;
    if (n <= 8) {
      v = top >> (8 - n);
    } else {
      const int extra = n - 8;
      const unsigned kept = (colour >> low_at) & ((1u << extra) - 1);
      // For a 10-bit red channel with top 0xFF and kept bits 0, v is 0x3FC | (0xFF >> 6) = 0x3FF.
      v = (top << extra) | ((top >> (8 - extra)) ^ kept);
      low_at += extra;
    }
    pixel |= (unsigned long)v << Shift(masks[c]);
  }
  return pixel;
}

}  // namespace platform::x11
