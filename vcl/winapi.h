// The few Windows-style calls the program makes, on top of the port.
#pragma once

#include <cstdint>

#include "vcl/types.h"

// The whole-screen device context. The program only ever asks for the screen's.
struct TScreenDC;
using HDC = TScreenDC*;
using HWND = std::uintptr_t;
using LONG = std::int32_t;
using BOOL = int;

inline constexpr int GWL_EXSTYLE = -20;
inline constexpr LONG WS_EX_TOOLWINDOW = 0x80;

struct SYSTEMTIME {
  std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// With no window (0): the device context of the entire screen.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
BOOL GetCursorPos(TPoint* lpPoint);
// Only GWL_EXSTYLE is known; the style is replaced, not added to. Returns the old style.
// Of the extended styles, WS_EX_TOOLWINDOW means something to the desktop: the window is
// kept off the taskbar and the pager.
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
void Sleep(std::uint32_t dwMilliseconds);
// The UTC time; only the time of day is filled in.
void GetSystemTime(SYSTEMTIME* lpSystemTime);

namespace vcl {
// Screen device contexts taken and not yet given back.
int OpenScreenDCs();
// The monotonic clock, in microseconds, and the port's waits on it, by the port's names.
std::int64_t NowMicros();
void WaitUntil(std::int64_t micros);
// Waits until `not_before`, then pauses for `ms` milliseconds as Sleep does.
void HoldThenSleep(std::int64_t not_before, std::uint32_t ms);
}  // namespace vcl

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// The screen's width (SM_CXSCREEN) or height (SM_CYSCREEN) in pixels.
int GetSystemMetrics(int nIndex);
