// On Windows every backend's text comes from GDI: the pixels beneath the text are read
// through the port into a DIB section, GDI draws the text over them there, and they go back
// through the port. The Win32 desktop draws straight onto the screen instead.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "platform/win32/gdi_text.h"

#include <windows.h>

#include <vector>

#include "platform/text/text_raster.h"

namespace platform::win32 {

HFONT CreateRequestedFont(const FontRequest& font, int dpi) {
  // A negative height asks for the character height, as points are measured.
  const int height = -MulDiv(font.points, dpi, 72);
  return CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic ? TRUE : FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                     ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, Widen(font.name).c_str());
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

}  // namespace platform::win32

namespace platform::text {

void DrawOnScreen(Port& port, std::int32_t x, std::int32_t y, const std::string& text,
                  const FontRequest& font) {
  const std::wstring wide = win32::Widen(text);
  if (wide.empty()) return;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HFONT hfont = win32::CreateRequestedFont(font, port.ScreenDpi());
  HGDIOBJ old_font = SelectObject(dc, hfont);
  SIZE extent{};
  GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Slanted and bold glyphs reach past the advance: leave them room on the right.
  const int w = extent.cx + metrics.tmOverhang + extent.cy / 2 + 2;
  const int h = extent.cy + 1;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    auto* pixels = static_cast<Pixel*>(bits);
    port.ReadScreen(x, y, w, h, pixels, w);
    GdiFlush();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc,
                 RGB((font.colour >> 16) & 0xFF, (font.colour >> 8) & 0xFF, font.colour & 0xFF));
    SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    TextOutW(dc, 0, 0, wide.c_str(), int(wide.size()));
    GdiFlush();
    port.WriteScreen(x, y, w, h, pixels, w);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
  }
  SelectObject(dc, old_font);
  DeleteObject(hfont);
  DeleteDC(dc);
}

}  // namespace platform::text
