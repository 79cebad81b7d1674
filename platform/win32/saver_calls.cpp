/*
 * Thin Win32 calls for the program's path, a check of window handles and a message box.
 */
#include "platform/win32/saver_calls.h"

#include <vector>

#include "platform/win32/gdi_text.h"
#include "platform/win32/windows_h.h"

namespace platform::win32 {

std::string ProgramFile() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    // A path that fills the whole buffer was cut short, so only a count below the size is taken as
    // the full path.
    if (n < path.size()) {
      // The first call measures the UTF-8 bytes and the second fills a string of that size.
      const int bytes =
          WideCharToMultiByte(CP_UTF8, 0, path.data(), int(n), nullptr, 0, nullptr, nullptr);
      std::string out(std::size_t(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, path.data(), int(n), out.data(), bytes, nullptr, nullptr);
      return out;
    }
    path.resize(path.size() * 2);  // a long path (\\?\...): room for it
  }
}

bool IsLiveWindow(std::uint64_t window) {
  // The handle travels as a 64-bit number and goes back through uintptr_t to an HWND; zero is
  // never taken as a window.
  return window != 0 && IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)));
}

void ShowMessage(std::uint64_t owner, const std::string& text, bool fault) {
  // A handle that no longer names a window falls back to the foreground window as owner.
  HWND hwnd = IsLiveWindow(owner) ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner))
                                  : GetForegroundWindow();
  MessageBoxW(hwnd, Widen(text).c_str(), L"zaz",
              MB_OK | MB_SETFOREGROUND | (fault ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace platform::win32
