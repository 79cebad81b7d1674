// What the screen DC's repaint costs a leg (under Wine, in a virtual desktop on Xvfb:
// bench/win32/wine_figures.sh): a 1000 x 1000 box put back over a window of another thread,
// the banner's two lines inside it, which stay; the windows there are asked to repaint the
// rest in pieces, one every kPieceGapUs. The program's own time a leg (regions, GetPixel,
// RedrawWindow; the gaps between the pieces left out) and its RedrawWindow calls. Figures,
// not pass/fail.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/live_screen.h"
#include "platform/win32/windows_h.h"

namespace {

using platform::win32::LiveScreen;

LRESULT CALLBACK Paint(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EndPaint(window, &paint);
  return 0;
}

// A plain window under the box, painting on its own thread as another program would.
void WindowUnder(HWND* made, DWORD* thread, HANDLE ready) {
  *thread = GetCurrentThreadId();
  WNDCLASSW c{};
  c.lpfnWndProc = Paint;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"zaz-repaint-figures";
  RegisterClassW(&c);
  *made = CreateWindowExW(WS_EX_NOACTIVATE, c.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1100,
                          1100, nullptr, nullptr, c.hInstance, nullptr);
  SetEvent(ready);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

}  // namespace

int main() {
  HWND window = nullptr;
  DWORD thread = 0;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread painter(WindowUnder, &window, &thread, ready);
  WaitForSingleObject(ready, INFINITE);
  Sleep(500);
  HDC screen = GetDC(nullptr);
  std::vector<platform::Pixel> box(1000 * 1000, 0x336699);
  std::vector<double> us;
  std::int64_t calls = 0;
  const int rounds = 20;
  for (int i = 0; i < rounds; ++i) {
    LiveScreen live(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    live.Mark(600, 500, 155, 14);  // the banner's lines, as zaz draws them
    live.Mark(630, 514, 125, 14);
    double spent = 0;
    const auto timed = [&](const std::function<void()>& body) {
      const auto t0 = std::chrono::steady_clock::now();
      body();
      spent +=
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    live.Read(0, 50, 1000, 1000, box.data(), 1000);
    timed([&] { live.Write(0, 50, 1000, 1000, box.data(), 1000, screen); });
    while (live.Pending()) {
      Sleep(DWORD(LiveScreen::kPieceGapUs / 1000 + 1));
      timed([&] { live.Repaint(screen); });
    }
    us.push_back(spent);
    calls = live.Redraws();
  }
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  std::printf("%-40s median %8.1f us  mean %8.1f us  max %8.1f us  (%d rounds)\n",
              "repaint of a 1000x1000 box, banner in", us[us.size() / 2], sum / double(us.size()),
              us.back(), rounds);
  std::printf("  RedrawWindow calls a leg: %lld; the last %lld ms after the put-back\n",
              static_cast<long long>(calls),
              static_cast<long long>((calls - 1) * LiveScreen::kPieceGapUs / 1000));
  ReleaseDC(nullptr, screen);
  PostMessageW(window, WM_CLOSE, 0, 0);
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  painter.join();
  CloseHandle(ready);
  return 0;
}
