/*
 * Builds the Windows-style calls on the current platform port. Screen device contexts are empty
 * tokens, counted as they are taken and given back. Extended styles are remembered per window so
 * the old one can be returned. The clock, cursor, screen size and sleeping pass straight to the
 * port.
 */
#include "vcl/winapi.h"

#include <map>

#include "platform/port.h"

struct TScreenDC {};

namespace {
int open_screen_dcs = 0;
// Each window's extended style as the program last set it; the desktop itself is only told
// what the styles mean to it.
std::map<HWND, LONG> extended_styles;
}  // namespace

HDC GetDC(HWND) {
  ++open_screen_dcs;
  return new TScreenDC;
}

int ReleaseDC(HWND, HDC hDC) {
  if (!hDC) return 0;
  --open_screen_dcs;
  delete hDC;
  return 1;
}

BOOL GetCursorPos(TPoint* lpPoint) {
  const platform::CursorPoint p = platform::Current().CursorPos();
  lpPoint->X = p.x;
  lpPoint->Y = p.y;
  return 1;
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  if (nIndex != GWL_EXSTYLE) return 0;
  // operator[] makes a zero entry on a window's first call, so that first call returns 0.
  LONG& style = extended_styles[hWnd];
  const LONG old = style;
  style = dwNewLong;
  // Only the WS_EX_TOOLWINDOW bit reaches the port; the other bits stay only in the map.
  platform::Current().SetToolWindow(hWnd, (dwNewLong & WS_EX_TOOLWINDOW) != 0);
  return old;
}

void Sleep(std::uint32_t dwMilliseconds) { platform::Current().Sleep(dwMilliseconds); }

void GetSystemTime(SYSTEMTIME* lpSystemTime) {
  const platform::UtcTime t = platform::Current().TimeOfDay();
  *lpSystemTime = SYSTEMTIME{};
  lpSystemTime->wHour = std::uint16_t(t.hour);
  lpSystemTime->wMinute = std::uint16_t(t.minute);
  lpSystemTime->wSecond = std::uint16_t(t.second);
  lpSystemTime->wMilliseconds = std::uint16_t(t.millisecond);
}

namespace vcl {
int OpenScreenDCs() { return open_screen_dcs; }
std::int64_t NowMicros() { return platform::Current().NowMicros(); }
void WaitUntil(std::int64_t micros) { platform::Current().WaitUntil(micros); }
void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
  platform::Current().HoldThenSleep(not_before, ms);
}
}  // namespace vcl

int GetSystemMetrics(int nIndex) {
  if (nIndex == SM_CXSCREEN) return platform::Current().ScreenWidth();
  if (nIndex == SM_CYSCREEN) return platform::Current().ScreenHeight();
  return 0;
}
