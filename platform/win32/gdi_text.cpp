// On Windows every backend's text comes from GDI: the pixels beneath the text are read
// through the port into a DIB section, GDI draws the text over them there, and they go back
// through the port. The Win32 desktop draws straight onto the screen instead.
#include "platform/win32/gdi_text.h"

#include <vector>

#include "platform/text/text_raster.h"
#include "platform/win32/dib.h"
#include "platform/win32/windows_h.h"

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

void DrawTextOn(HDC dc, int x, int y, const std::wstring& text, std::uint32_t colour) {
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, ToColorRef(colour));
  const UINT old_align = SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  TextOutW(dc, x, y, text.c_str(), int(text.size()));
  SetTextAlign(dc, old_align);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
}

// Slanted and bold glyphs reach past the advance: the box leaves them room on the right.
TextSize TextBox(HDC dc, const std::wstring& text) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return TextSize{extent.cx + metrics.tmOverhang + extent.cy / 2 + 2, extent.cy + 1};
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
  const win32::TextSize box = win32::TextBox(dc, wide);
  // What lies beneath, the text drawn over it in memory, and back.
  win32::MemoryDib dib;
  dib.Attach(dc);
  if (Pixel* pixels = dib.Hold(box.w, box.h)) {
    port.ReadScreen(x, y, box.w, box.h, pixels, dib.Width());
    GdiFlush();
    win32::DrawTextOn(dc, 0, 0, wide, font.colour);
    GdiFlush();
    port.WriteScreen(x, y, box.w, box.h, pixels, dib.Width());
  }
  dib.Release();
  SelectObject(dc, old_font);
  DeleteObject(hfont);
  DeleteDC(dc);
}

}  // namespace platform::text
