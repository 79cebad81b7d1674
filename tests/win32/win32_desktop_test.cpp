// The Win32 backend under Wine: a desktop that cannot be opened leaves nothing registered
// behind it; the overlay's windows let clicks through, stay on top, never take the focus,
// and hold no more than what is drawn.
#include "platform/win32/win32_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_overlay.h"

// Last: windows.h's macros (DrawText, GetMessage...) would rename the port's calls above.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  return GetClassInfoExW(GetModuleHandleW(nullptr), L"zaz.Window", &info) != 0;
}

// Refuses every window this thread creates.
LRESULT CALLBACK RefuseWindows(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) return 1;
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32Open, AWindowThatCannotBeCreatedLeavesNoClassRegistered) {
  ASSERT_FALSE(ClassRegistered());
  HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  std::string error;
  auto desk = platform::win32::Desktop::Open(&error);
  UnhookWindowsHookEx(hook);
  ASSERT_FALSE(desk);
  EXPECT_EQ(error, "cannot create the application window");
  EXPECT_FALSE(ClassRegistered());
  // And the next opening finds everything as it was.
  desk = platform::win32::Desktop::Open(&error);
  ASSERT_TRUE(desk) << error;
  EXPECT_TRUE(ClassRegistered());
  desk.reset();
  EXPECT_FALSE(ClassRegistered());
}

}  // namespace

namespace overlay_tests {

using platform::win32::LayeredOverlay;

// The overlay's windows on the screen: this process's shown layered windows.
std::vector<HWND> OverlayWindows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
            (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void Pump(int ms) {
  const DWORD until = GetTickCount() + DWORD(ms);
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  } while (GetTickCount() < until);
}

std::unique_ptr<platform::win32::Desktop> OpenOverlay(LayeredOverlay::Kind kind) {
  platform::win32::Options options;
  options.path = platform::win32::Options::Path::kLayered;
  options.overlay_kind = kind;
  std::string error;
  auto desk = platform::win32::Desktop::Open(options, &error);
  EXPECT_TRUE(desk) << error;
  return desk;
}

// What a leg draws: a cell of one colour, over a box read first and put back after.
struct Cell {
  static constexpr int kX = 300, kY = 300, kW = 77, kH = 65;
  std::vector<platform::Pixel> box = std::vector<platform::Pixel>(std::size_t(kW) * kH);
  std::vector<platform::Pixel> cell = std::vector<platform::Pixel>(std::size_t(kW) * kH, 0x2060A0);
  void Draw(platform::Port& port) {
    port.ReadScreen(kX, kY, kW, kH, box.data(), kW);
    port.WriteScreen(kX, kY, kW, kH, cell.data(), kW);
  }
  void PutBack(platform::Port& port) { port.WriteScreen(kX, kY, kW, kH, box.data(), kW); }
};

class Win32Overlay : public ::testing::TestWithParam<LayeredOverlay::Kind> {};

TEST_P(Win32Overlay, ItsWindowsLetClicksThroughStayOnTopTakeNoFocusAndHoldOnlyWhatIsDrawn) {
  auto desk = OpenOverlay(GetParam());
  ASSERT_TRUE(desk);
  ASSERT_EQ(desk->Overlay()->kind(), GetParam());
  Cell leg;
  leg.Draw(*desk);
  desk->Settle();
  const std::vector<HWND> shown = OverlayWindows();
  ASSERT_FALSE(shown.empty());
  constexpr LONG_PTR kStyle =
      WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  for (HWND w : shown) {
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE) & kStyle, kStyle);
    EXPECT_NE(GetForegroundWindow(), w);
    RECT r{};
    GetWindowRect(w, &r);
    if (GetParam() == LayeredOverlay::Kind::kWindows) {
      // No larger than the cell drawn.
      EXPECT_GE(r.left, Cell::kX);
      EXPECT_GE(r.top, Cell::kY);
      EXPECT_LE(r.right, Cell::kX + Cell::kW);
      EXPECT_LE(r.bottom, Cell::kY + Cell::kH);
    }
  }
  leg.PutBack(*desk);
  desk->Settle();
  // The cell's window goes once nothing in it is opaque; the keyed window stays, all key.
  EXPECT_EQ(OverlayWindows().size(), GetParam() == LayeredOverlay::Kind::kWindows ? 0u : 1u);
}

// A window of the test's own beneath the overlay: it counts the clicks it gets.
int clicks = 0;
LRESULT CALLBACK Beneath(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) ++clicks;
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_P(Win32Overlay, AClickOnTheSaucerOrBesideItReachesTheWindowBeneath) {
  auto desk = OpenOverlay(GetParam());
  ASSERT_TRUE(desk);
  WNDCLASSW beneath_class{};
  beneath_class.lpfnWndProc = Beneath;
  beneath_class.hInstance = GetModuleHandleW(nullptr);
  beneath_class.lpszClassName = L"zaz.test.Beneath";
  RegisterClassW(&beneath_class);
  HWND beneath = CreateWindowExW(0, beneath_class.lpszClassName, L"beneath", WS_POPUP, 250, 250,
                                 300, 200, nullptr, nullptr, beneath_class.hInstance, nullptr);
  ASSERT_NE(beneath, nullptr);
  ShowWindow(beneath, SW_SHOWNOACTIVATE);
  Pump(100);
  Cell leg;
  // A see-through pixel inside the cell's window: the cell's left column is the box's own.
  for (int r = 0; r < Cell::kH; ++r) leg.cell[std::size_t(r) * Cell::kW] = 0;
  leg.Draw(*desk);
  for (int r = 0; r < Cell::kH; ++r)
    leg.cell[std::size_t(r) * Cell::kW] = leg.box[std::size_t(r) * Cell::kW];
  desk->WriteScreen(Cell::kX, Cell::kY, Cell::kW, Cell::kH, leg.cell.data(), Cell::kW);
  desk->Settle();
  for (POINT at : {POINT{Cell::kX + 40, Cell::kY + 30}, POINT{Cell::kX, Cell::kY + 30}}) {
    SCOPED_TRACE(::testing::Message() << at.x << "," << at.y);
    clicks = 0;
    SetCursorPos(at.x, at.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
    for (int i = 0; i < 100 && clicks == 0; ++i) Pump(10);
    EXPECT_EQ(clicks, 1);
  }
  leg.PutBack(*desk);
  DestroyWindow(beneath);
  UnregisterClassW(beneath_class.lpszClassName, beneath_class.hInstance);
}

TEST_P(Win32Overlay, ATopmostWindowShownAboveIsPassedAtTheNextStep) {
  auto desk = OpenOverlay(GetParam());
  ASSERT_TRUE(desk);
  Cell leg;
  leg.Draw(*desk);
  HWND above =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Static", L"", WS_POPUP,
                      280, 280, 50, 50, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(above, nullptr);
  ShowWindow(above, SW_SHOWNOACTIVATE);
  Pump(150);
  // The next step: the cell drawn one pixel on.
  desk->WriteScreen(Cell::kX + 1, Cell::kY, Cell::kW, Cell::kH, leg.cell.data(), Cell::kW);
  const std::vector<HWND> ours = OverlayWindows();
  ASSERT_FALSE(ours.empty());
  // From the test's window up the z-order: every window of ours lies above it.
  std::size_t passed = 0;
  for (HWND w = GetWindow(above, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
    passed += std::find(ours.begin(), ours.end(), w) != ours.end();
  EXPECT_EQ(passed, ours.size());
  DestroyWindow(above);
  leg.PutBack(*desk);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Win32Overlay,
                         ::testing::Values(LayeredOverlay::Kind::kWindows,
                                           LayeredOverlay::Kind::kKeyedScreen),
                         [](const auto& kind) {
                           return kind.param == LayeredOverlay::Kind::kWindows ? "windows"
                                                                               : "keyed_screen";
                         });

}  // namespace overlay_tests
