// Text on Windows is GDI's own: the font the system maps "Arial" bold italic to, drawn with
// TextOut over what lies beneath it (transparent background).
#pragma once

#include <cstdint>
#include <string>

#include "platform/port.h"

struct HDC__;
struct HFONT__;

namespace platform::win32 {

// The font a request names, sized for `dpi` (9 points at 96 dpi is 12 pixels).
// The caller deletes it with DeleteObject.
HFONT__* CreateRequestedFont(const FontRequest& font, int dpi);

// UTF-8 to the UTF-16 that the wide GDI calls take.
std::wstring Widen(const std::string& text);

// Text in the font selected into dc, its cell's corner at (x, y), in colour (0x00RRGGBB)
// over what is there; the DC's background mode, colour and alignment stay as they were.
void DrawTextOn(HDC__* dc, int x, int y, const std::wstring& text, std::uint32_t colour);

// The box DrawTextOn draws in, from its corner, in the font selected into dc.
struct TextSize {
  int w = 0, h = 0;
};
TextSize TextBox(HDC__* dc, const std::wstring& text);

}  // namespace platform::win32
