#include "platform/win32/win32_preview.h"

#include "platform/win32/windows_h.h"
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/clock.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kPreviewClass[] = L"zaz.Preview";
// How often a wait looks whether the host's window is still there (and the longest it
// sleeps without looking), and how often the whole picture is painted again over whatever
// the host painted in its window.
constexpr std::int64_t kLookUs = 100'000;
constexpr std::int64_t kRepaintUs = 500'000;

Preview* the_preview = nullptr;

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      if (the_preview) the_preview->PaintAll();
      return 0;
    }
    case WM_DESTROY:
      // The host destroyed its window, and this one with it.
      if (the_preview) the_preview->NoteGone();
      return 0;
    default:
      // Input is the host's: a preview never ends on it.
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

Preview::Preview(HWND host, int w, int h, int play_w, int play_h)
    : HostedPort(w, h, play_w, play_h), host_(host) {}

std::unique_ptr<Preview> Preview::Open(std::uint64_t host_id, int play_w, int play_h,
                                       std::string* error, bool* host_gone) {
  *host_gone = false;
  if (the_preview) {
    *error = "the preview is open already";
    return nullptr;
  }
  HWND host = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(host_id));
  RECT client{};
  if (!IsWindow(host) || !GetClientRect(host, &client)) {
    *host_gone = true;
    *error = "the window to preview in is not there";
    return nullptr;
  }
  const int w = std::max<int>(client.right - client.left, 1);
  const int h = std::max<int>(client.bottom - client.top, 1);
  std::unique_ptr<Preview> preview(new Preview(host, w, h, play_w, play_h));

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = PreviewProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kPreviewClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *error = "cannot register the preview's window class";
    return nullptr;
  }
  HDC host_dc = GetDC(host);
  preview->memory_dc_ = host_dc ? CreateCompatibleDC(host_dc) : nullptr;
  if (host_dc) ReleaseDC(host, host_dc);
  if (!preview->memory_dc_) {
    *error = "cannot make a memory device context";
    return nullptr;
  }
  preview->frame_.Attach(preview->memory_dc_);
  if (!preview->frame_.Hold(w, h)) {
    *error = "cannot hold the preview's picture";
    return nullptr;
  }
  preview->TakeDesktopPicture();
  the_preview = preview.get();
  // The desktop's picture is in before the window shows, so its first paint shows it.
  preview->child_ = CreateWindowExW(0, kPreviewClass, L"zaz", WS_CHILD | WS_VISIBLE | WS_DISABLED,
                                    0, 0, w, h, host, nullptr, instance, nullptr);
  if (!preview->child_) {
    *host_gone = !IsWindow(host);
    *error = "cannot make the preview's window";
    return nullptr;
  }
  preview->period_set_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  preview->PaintAll();
  return preview;
}

Preview::~Preview() { Close(); }

void Preview::Close() {
  if (child_ && IsWindow(child_)) ::DestroyWindow(child_);
  child_ = nullptr;
  frame_.Release();
  if (memory_dc_) DeleteDC(memory_dc_);
  memory_dc_ = nullptr;
  if (period_set_) timeEndPeriod(1);
  period_set_ = false;
  if (the_preview == this) {
    UnregisterClassW(kPreviewClass, GetModuleHandleW(nullptr));
    the_preview = nullptr;
  }
}

void Preview::TakeDesktopPicture() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  HDC desktop = GetDC(nullptr);
  bool taken = false;
  if (desktop && w > 0 && h > 0) {
    HDC dc = CreateCompatibleDC(desktop);
    MemoryDib dib;
    dib.Attach(dc);
    if (dc && dib.Hold(w, h) && BitBlt(dc, 0, 0, w, h, desktop, x, y, SRCCOPY)) {
      GdiFlush();
      std::vector<Pixel> picture(std::size_t(w) * std::size_t(h));
      dib.CopyOut(w, h, picture.data(), w);
      screen().SetPicture(picture.data(), w, h, w);
      taken = true;
    }
    dib.Release();
    if (dc) DeleteDC(dc);
  }
  if (desktop) ReleaseDC(nullptr, desktop);
  if (!taken) screen().SetDark();
  screen().TakeDamage();  // the first paint shows the whole window
}

void Preview::Present(const ScreenRect& r, const Pixel* frame, int frame_stride) {
  if (!frame_.bits() || r.Empty()) return;
  const int w = int(r.Width()), h = int(r.Height());
  for (int row = 0; row < h; ++row)
    std::memcpy(frame_.bits() + std::int64_t{r.top + row} * frame_.Width() + r.left,
                frame + std::int64_t{r.top + row} * frame_stride + r.left,
                std::size_t(w) * sizeof(Pixel));
  // Shown at the next wait, with whatever else the step wrote: one paint a step.
  pending_ = pending_.Union(r);
}

void Preview::Paint() {
  const ScreenRect r = pending_;
  pending_ = ScreenRect{};
  if (r.Empty()) return;
  const int w = int(r.Width()), h = int(r.Height());
  // The child's own DC, which Windows shows; then the host's at the child's place (0, 0 of
  // its client area), which Wine shows (the header says why).
  if (child_) {
    if (HDC dc = GetDC(child_)) {
      BitBlt(dc, r.left, r.top, w, h, memory_dc_, r.left, r.top, SRCCOPY);
      ReleaseDC(child_, dc);
    }
  }
  if (HDC dc = GetDCEx(host_, nullptr, DCX_CACHE)) {
    BitBlt(dc, r.left, r.top, w, h, memory_dc_, r.left, r.top, SRCCOPY);
    ReleaseDC(host_, dc);
  }
  GdiFlush();
}

void Preview::PaintAll() {
  if (!frame_.bits()) return;
  const int w = screen().WindowWidth(), h = screen().WindowHeight();
  screen().TakeDamage();  // the whole picture goes, whatever changed in it
  Present(ScreenRect{0, 0, w, h}, screen().Frame(), w);
  Paint();
  next_full_ = NowMicros() + kRepaintUs;
}

void Preview::Settle() {
  Pump();
  Paint();
  if (HDC dc = GetDCEx(host_, nullptr, DCX_CACHE)) {
    GetPixel(dc, 0, 0);  // comes back once every drawing before it is done
    ReleaseDC(host_, dc);
  }
}

UtcTime Preview::TimeOfDay() {
  SYSTEMTIME t{};
  ::GetSystemTime(&t);
  return UtcTime{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::int64_t Preview::NowMicros() { return CounterMicros(); }

void Preview::Pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) gone_ = true;
    DispatchMessageW(&message);
  }
  const std::int64_t now = NowMicros();
  if (now >= next_look_) {
    if (!IsWindow(host_)) gone_ = true;
    next_look_ = now + kLookUs;
  }
  if (gone_) Halt(0);
  if (now >= next_full_)
    PaintAll();
  else
    Paint();
}

void Preview::Sleep(std::uint32_t ms) { WaitUntil(NowMicros() + std::int64_t{ms} * 1000); }

void Preview::WaitUntil(std::int64_t micros) {
  for (;;) {
    Pump();
    const std::int64_t now = NowMicros();
    if (now >= micros) return;
    const std::int64_t wait = std::min(micros - now, kLookUs);
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD((wait + 999) / 1000), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

Message Preview::WaitMessage(std::int64_t deadline) {
  // Nothing but the host's window going ends a preview, and that ends it in the wait.
  WaitUntil(deadline);
  return Message::kDeadline;
}

void Preview::Halt(int status) {
  Close();
  std::exit(status);
}

}  // namespace platform::win32
