// <windows.h> as every file of this backend takes it: without the parts it never uses, and
// without the min/max macros that would break std::min and std::max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The port's DrawText, not the ANSI/wide macro of the same name.
#undef DrawText

#include <cstdint>

namespace platform::win32 {

// A 0x00RRGGBB colour as GDI takes it.
constexpr COLORREF ToColorRef(std::uint32_t colour) {
  return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

}  // namespace platform::win32
