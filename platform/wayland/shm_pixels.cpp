/*
 * Reads screen copies that come in wl_shm formats as the program's 0x00RRGGBB pixels, alpha
 * dropped. FormatRank orders the formats so a copy can take the best readable one, BytesPerPixel
 * gives a row's step for it, and ConvertRow turns one row.
 */
#include "platform/wayland/shm_pixels.h"

#include <wayland-client-protocol.h>

#include <cstring>

namespace platform::wayland {

int FormatRank(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      return 4;  // as the program's own pixels: nothing to move
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      return 3;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
      return 2;
    case WL_SHM_FORMAT_RGB565:
      return 1;  // fewer bits than the program's colours
    default:
      return 0;
  }
}

int BytesPerPixel(std::uint32_t format) {
  // Any format ranked 0 takes no bytes, so a caller cannot step over pixels it cannot read.
  if (!FormatRank(format)) return 0;
  return format == WL_SHM_FORMAT_RGB565 ? 2 : 4;
}

namespace {

// A channel of `bits` bits as 8 bits, the top bits repeated into the lower ones.
std::uint32_t Widen(std::uint32_t v, int bits) {
  // The low bits are filled from the top ones, so full scale stays full scale: 5 bits 31 gives
  // (31<<3)|(31>>2) = 248|7 = 255, 6 bits 63 gives 252|3 = 255, and 10 bits 1023 gives 1023>>2 =
  // 255.
  return bits >= 8 ? v >> (bits - 8) : (v << (8 - bits)) | (v >> (2 * bits - 8));
}

}  // namespace

void ConvertRow(std::uint32_t format, const void* from, int n, Pixel* to) {
  const auto* bytes = static_cast<const unsigned char*>(from);
  // The formats are little-endian words; read them so, whatever the host.
  auto word = [&](int i) -> std::uint32_t {
    const unsigned char* b = bytes + std::size_t(i) * 4;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
  };
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      // The mask drops the top byte, alpha or padding; the rest is already 0x00RRGGBB.
      for (int i = 0; i < n; ++i) to[i] = word(i) & 0xFFFFFFu;
      break;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      for (int i = 0; i < n; ++i) {
        const std::uint32_t p = word(i);
        // Swaps the low and high channel bytes: word 0x00332211 becomes 0x00112233.
        to[i] = (p & 0x00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      }
      break;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010: {
      const bool bgr = format == WL_SHM_FORMAT_XBGR2101010 || format == WL_SHM_FORMAT_ABGR2101010;
      for (int i = 0; i < n; ++i) {
        const std::uint32_t p = word(i);
        const std::uint32_t hi = Widen((p >> 20) & 0x3FFu, 10), mid = Widen((p >> 10) & 0x3FFu, 10),
                            lo = Widen(p & 0x3FFu, 10);
        // The fields at bits 20, 10 and 0 each hold one channel; in the BGR formats red is the low
        // one, so it moves up to bits 16-23.
        to[i] = bgr ? lo << 16 | mid << 8 | hi : hi << 16 | mid << 8 | lo;
      }
      break;
    }
    case WL_SHM_FORMAT_RGB565:
      for (int i = 0; i < n; ++i) {
        // Two bytes a pixel, low byte first, so the 5-6-5 fields read the same on any host.
        const std::uint32_t p = std::uint32_t(bytes[2 * i]) | std::uint32_t(bytes[2 * i + 1]) << 8;
        to[i] = Widen(p >> 11, 5) << 16 | Widen((p >> 5) & 0x3Fu, 6) << 8 | Widen(p & 0x1Fu, 5);
      }
      break;
    default:
      // A format that cannot be read gives a black row (all zeros) rather than leaving `to` as it
      // was.
      std::memset(to, 0, std::size_t(n) * sizeof(Pixel));
  }
}

}  // namespace platform::wayland
