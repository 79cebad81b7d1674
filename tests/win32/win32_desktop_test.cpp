// The Win32 backend's own opening under Wine: a desktop that cannot be opened leaves
// nothing registered behind it.
#include "platform/win32/win32_desktop.h"

#include <gtest/gtest.h>

#include <string>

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
