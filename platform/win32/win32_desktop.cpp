#include "platform/win32/win32_desktop.h"

#include "platform/win32/windows_h.h"
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/common/geometry.h"
#include "platform/common/pace.h"
#include "platform/win32/clock.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/win32_overlay.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"zaz.Window";

// The one desktop of the process, for the window procedure.
Desktop* the_desktop = nullptr;
DWORD main_thread = 0;
// A console control event (Ctrl+C, the console closing, log-off): noted on the handler's
// own thread, taken on the main one.
std::atomic<bool> console_close{false};
std::atomic<bool> console_interrupt{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  console_interrupt = true;
  console_close = true;
  PostThreadMessageW(main_thread, WM_NULL, 0, 0);  // wakes the message wait
  // When the console goes the process ends as soon as this returns: give the program the
  // time the system allows to put the screen back and exit on its own.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    ::Sleep(INFINITE);
  return TRUE;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The keyed overlay's window shows the overlay's picture: what it lost, it gets back.
  if (the_desktop && the_desktop->Overlay() && the_desktop->Overlay()->PaintsWindow(window)) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      // The window lies over the whole screen, its corner the screen's (0, 0).
      const RECT& r = paint.rcPaint;
      the_desktop->Overlay()->Paint(ScreenRect{r.left, r.top, r.right, r.bottom});
      return 0;
    }
  }
  switch (message) {
    case WM_CLOSE:
      // The system's close command (the taskbar, taskkill): the program decides what
      // closing means, so the window stays.
      if (the_desktop) the_desktop->NoteClose();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam && the_desktop) the_desktop->NoteClose();
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND Hwnd(WindowId id) { return reinterpret_cast<HWND>(id); }
WindowId Id(HWND window) { return reinterpret_cast<WindowId>(window); }

}  // namespace

bool Desktop::TakeScreen(std::string* error) {
  screen_dc_ = GetDC(nullptr);
  if (!screen_dc_) {
    *error = "cannot take the screen's device context";
    return false;
  }
  // Every monitor: the virtual screen, whose corner may lie left of or above the primary
  // monitor's; the program's (0, 0) is that corner.
  origin_x_ = GetSystemMetrics(SM_XVIRTUALSCREEN);
  origin_y_ = GetSystemMetrics(SM_YVIRTUALSCREEN);
  width_ = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  height_ = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width_ <= 0 || height_ <= 0) {
    *error = "the screen has no size";
    return false;
  }
  if (GetDeviceCaps(screen_dc_, BITSPIXEL) < 24) {
    *error = "the screen needs 24 or 32 bits per pixel";
    return false;
  }
  const int dpi = GetDeviceCaps(screen_dc_, LOGPIXELSY);
  if (dpi > 0) dpi_ = dpi;
  memory_dc_ = CreateCompatibleDC(screen_dc_);
  if (!memory_dc_) {
    *error = "cannot make a memory device context";
    return false;
  }
  buffer_.Attach(memory_dc_);
  live_ = std::make_unique<LiveScreen>(origin_x_, origin_y_, width_, height_);
  return true;
}

bool Desktop::MakeApplicationWindow(HINSTANCE instance, std::string* error) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the saucer, in zaz.exe
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kWindowClass;
  const bool registered = RegisterClassExW(&window_class) != 0;
  if (!registered && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *error = "cannot register the window class";
    return false;
  }
  // The application's own window: never shown, it stands for the program on the desktop.
  HWND app = CreateWindowExW(0, kWindowClass, L"zaz", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
  if (!app) {
    // No desktop is open to use the class: it goes as it came.
    if (registered) UnregisterClassW(kWindowClass, instance);
    *error = "cannot create the application window";
    return false;
  }
  app_window_ = Id(app);
  return true;
}

bool Desktop::OpenOverlay(const Options& options, HINSTANCE instance, std::string* error) {
  if (options.path == Options::Path::kScreenDc) return true;
  overlay_ = LayeredOverlay::Create(instance, kWindowClass, screen_dc_, origin_x_, origin_y_,
                                    width_, height_, options.overlay_kind);
  if (!overlay_ && options.path == Options::Path::kLayered) {
    *error = "cannot make a layered window";
    return false;
  }
  if (overlay_ && options.capture_beneath) overlay_->UseCapture(options.capture_beneath);
  return true;
}

std::unique_ptr<Desktop> Desktop::Open(const Options& options, std::string* error) {
  if (the_desktop) {
    *error = "the desktop is open already";
    return nullptr;
  }
  std::unique_ptr<Desktop> desk(new Desktop);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!desk->TakeScreen(error) || !desk->MakeApplicationWindow(instance, error)) return nullptr;

  // Sleep and the waits keep 1 ms as on Linux, for as long as the desktop is open.
  desk->period_set_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  main_thread = GetCurrentThreadId();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  the_desktop = desk.get();

  if (!desk->OpenOverlay(options, instance, error)) {
    desk->Close();  // all goes as it came
    return nullptr;
  }
  return desk;
}

Desktop::~Desktop() { Close(); }

void Desktop::Close() {
  // The overlay's windows go, and with them everything drawn: the desktop shows as it is.
  overlay_.reset();
  Settle();  // what was written is shown before the program goes
  for (WindowId w : main_windows_) ::DestroyWindow(Hwnd(w));
  main_windows_.clear();
  if (app_window_) ::DestroyWindow(Hwnd(app_window_));
  app_window_ = 0;
  buffer_.Release();
  if (memory_dc_) DeleteDC(memory_dc_);
  memory_dc_ = nullptr;
  if (screen_dc_) ReleaseDC(nullptr, screen_dc_);
  screen_dc_ = nullptr;
  if (period_set_) timeEndPeriod(1);
  period_set_ = false;
  if (the_desktop == this) {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    the_desktop = nullptr;
  }
}

void Desktop::NoteClose() { close_pending_ = true; }

// --- the screen

void Desktop::ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                         std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  if (overlay_) return overlay_->Read(x, y, w, h, dst, stride);
  const ScreenRect c = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  const int cw = int(c.Width()), ch = int(c.Height());
  std::uint32_t* bits = c.Empty() ? nullptr : buffer_.Hold(cw, ch);
  // Off the screen (or where GDI had no room for the copy): black.
  FillOutside(dst, stride, w, h, bits ? Offset(c, -x, -y) : ScreenRect{});
  if (!bits) return;
  BitBlt(memory_dc_, 0, 0, cw, ch, screen_dc_, origin_x_ + c.left, origin_y_ + c.top, SRCCOPY);
  GdiFlush();
  buffer_.CopyOut(cw, ch, dst + std::int64_t{c.top - y} * stride + (c.left - x), stride);
  live_->Read(x, y, w, h, dst, stride);
}

void Desktop::WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  if (overlay_) return overlay_->Write(x, y, w, h, src, stride);
  const ScreenRect c = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  if (c.Empty()) return;
  const int cw = int(c.Width()), ch = int(c.Height());
  std::uint32_t* bits = buffer_.Hold(cw, ch);
  if (!bits) return;
  for (int row = 0; row < ch; ++row) {
    const Pixel* in = src + std::int64_t{c.top - y + row} * stride + (c.left - x);
    std::memcpy(bits + std::int64_t{row} * buffer_.Width(), in, std::size_t(cw) * sizeof(Pixel));
  }
  BitBlt(screen_dc_, origin_x_ + c.left, origin_y_ + c.top, cw, ch, memory_dc_, 0, 0, SRCCOPY);
  GdiFlush();
  // A box put back: the windows under it show themselves as they are now.
  live_->Write(x, y, w, h, src, stride);
}

void Desktop::Settle() {
  if (overlay_) return overlay_->Settle();
  if (!screen_dc_) return;
  GdiFlush();
  // A read of the screen comes back only once every drawing before it is done (under Wine,
  // once the X server has carried it out).
  GetPixel(screen_dc_, 0, 0);
}

void Desktop::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                       const FontRequest& font) {
  // Into the overlay, the GDI text drawn over what is read beneath it, as any write.
  if (overlay_) return Port::DrawText(x, y, text, font);
  const std::wstring wide = Widen(text);
  if (wide.empty()) return;
  HFONT hfont = CreateRequestedFont(font, dpi_);
  HGDIOBJ old_font = SelectObject(screen_dc_, hfont);
  DrawTextOn(screen_dc_, x, y, wide, font.colour);
  const TextSize box = TextBox(screen_dc_, wide);
  live_->Mark(x, y, box.w, box.h);
  SelectObject(screen_dc_, old_font);
  DeleteObject(hfont);
  GdiFlush();
}

// --- input and time

CursorPoint Desktop::CursorPos() {
  POINT p{};
  if (::GetCursorPos(&p)) last_cursor_ = CursorPoint{p.x - origin_x_, p.y - origin_y_};
  return last_cursor_;
}

UtcTime Desktop::TimeOfDay() {
  SYSTEMTIME t{};
  ::GetSystemTime(&t);
  return UtcTime{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::int64_t Desktop::NowMicros() { return CounterMicros(); }

void Desktop::Sleep(std::uint32_t ms) { WaitUntil(NowMicros() + std::int64_t{ms} * 1000); }

void Desktop::WaitUntil(std::int64_t micros) {
  // Sleep may wake a little early or late by the system's tick: wait out what is left.
  for (std::int64_t now = NowMicros(); now < micros; now = NowMicros())
    ::Sleep(DWORD((micros - now + 999) / 1000));
}

// One wake-up per step instead of two: a wait to the end of the hold plus the pause.
void Desktop::HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
  WaitUntil(HoldEndUs(not_before, NowMicros(), ms));
}

bool Desktop::IsMainWindow(WindowId window) const {
  return std::find(main_windows_.begin(), main_windows_.end(), window) != main_windows_.end();
}

bool Desktop::IsOurWindow(WindowId window) const {
  return window != 0 && (window == app_window_ || IsMainWindow(window));
}

void Desktop::TakeCloseCommands() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) DispatchMessageW(&message);
}

bool Desktop::InterruptPending() {
  const bool before = close_pending_;
  TakeCloseCommands();
  if (!before && close_pending_) interrupted_ = true;
  return interrupted_ || console_interrupt;
}

Message Desktop::WaitMessage(std::int64_t deadline) {
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        close_pending_ = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (console_close.exchange(false)) close_pending_ = true;
    if (close_pending_) {
      close_pending_ = false;
      return Message::kClose;
    }
    const std::int64_t now = NowMicros();
    if (now >= deadline) return Message::kDeadline;
    const DWORD timeout = deadline == INT64_MAX
                              ? INFINITE
                              : DWORD(std::min<std::int64_t>((deadline - now + 999) / 1000,
                                                             std::int64_t{INFINITE} - 1));
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

// --- windows

WindowId Desktop::CreateMainWindow(const std::string& caption, int left, int top, int width,
                                   int height) {
  // A popup: no frame, no caption, placed exactly where asked; Windows allows it no area.
  HWND window = CreateWindowExW(0, kWindowClass, Widen(caption).c_str(), WS_POPUP, origin_x_ + left,
                                origin_y_ + top, std::max(width, 0), std::max(height, 0), nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return 0;
  main_windows_.push_back(Id(window));
  return Id(window);
}

void Desktop::SetWindowGeometry(WindowId window, int left, int top, int width, int height) {
  if (!IsMainWindow(window)) return;
  SetWindowPos(Hwnd(window), nullptr, origin_x_ + left, origin_y_ + top, std::max(width, 0),
               std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Desktop::ShowWindow(WindowId window) {
  if (!IsMainWindow(window)) return;
  // Shown without taking the keyboard from the window the user works in.
  ::ShowWindow(Hwnd(window), SW_SHOWNOACTIVATE);
}

void Desktop::MinimizeWindow(WindowId window) {
  if (!IsMainWindow(window)) return;
  ::ShowWindow(Hwnd(window), SW_SHOWMINNOACTIVE);
}

void Desktop::DestroyWindow(WindowId window) {
  auto it = std::find(main_windows_.begin(), main_windows_.end(), window);
  if (it == main_windows_.end()) return;
  main_windows_.erase(it);
  ::DestroyWindow(Hwnd(window));
}

void Desktop::SetToolWindow(WindowId window, bool tool) {
  if (!IsOurWindow(window)) return;
  HWND hwnd = Hwnd(window);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, tool ? style | WS_EX_TOOLWINDOW : style & ~WS_EX_TOOLWINDOW);
  // The frame and the taskbar read the style again.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Desktop::Halt(int status) {
  Close();
  // The orderly way out of a Windows program: the quit message ends the message loop.
  PostQuitMessage(status);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  std::exit(status);
}

}  // namespace platform::win32
