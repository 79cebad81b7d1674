// The Win32 backend in the contract suite, under Wine in a virtual desktop on Xvfb (see
// tests/win32/wine_desktop.sh), on each of its paths: the screen DC (win32), the layered
// overlay as the desktop gets it (win32_layered: under Wine, which does not compose, the
// keyed window over the whole screen), the overlay's small windows that composed desktops
// get (win32_layered_windows), and the overlay as on a system that leaves it out of screen
// copies (win32_layered_excluded: Wine does not, so the driver stands in for that copy with
// the desktop it painted, and the screen is still looked at as it is). The test
// looks at the screen and paints the desktop through device contexts of its own; a halt
// runs in a child process, this same program started again on the same test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_overlay.h"
#include "tests/conformance/backend.h"

// Last: windows.h's macros (DrawText, GetMessage...) would rename the port's calls above.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace conformance {
namespace {

// Set in a child started by ExitStatusOf: the call of the test that runs its body here.
constexpr char kChildCall[] = "ZAZ_CONFORMANCE_EXIT_CALL";

BITMAPINFO TopDown(int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

enum class Path { kScreenDc, kLayered, kLayeredWindows, kLayeredExcluded };

class Win32Backend : public Backend {
 public:
  explicit Win32Backend(Path path) : path_(path) {
    std::string error;
    platform::win32::Options options;
    options.path = path == Path::kScreenDc ? platform::win32::Options::Path::kScreenDc
                                           : platform::win32::Options::Path::kLayered;
    if (path == Path::kLayeredWindows)
      options.overlay_kind = platform::win32::LayeredOverlay::Kind::kWindows;
    if (path == Path::kLayeredExcluded)
      options.capture_beneath = [this](std::int32_t x, std::int32_t y, int w, int h,
                                       platform::Pixel* dst, std::int64_t stride) {
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c)
            dst[std::int64_t{r} * stride + c] = desktop_[std::size_t(y + r) * width_ + (x + c)];
      };
    desk_ = platform::win32::Desktop::Open(options, &error);
    if (!desk_) ADD_FAILURE() << error;
    if (desk_ && (desk_->Overlay() != nullptr) != (path != Path::kScreenDc)) {
      ADD_FAILURE() << "the desktop did not take the path asked for";
      desk_.reset();
    }
    if (const char* call = std::getenv(kChildCall)) child_call_ = std::atoi(call);
  }
  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

  // Drawn onto the screen by a device context of the test's own, as the desktop's picture.
  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    const int w = desk_->ScreenWidth(), h = desk_->ScreenHeight();
    std::vector<platform::Pixel> pixels(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[std::size_t(y) * w + x] = pattern(x, y);
    width_ = w;
    desktop_ = pixels;
    const BITMAPINFO info = TopDown(w, h);
    HDC dc = GetDC(nullptr);
    SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels.data(), &info,
                      DIB_RGB_COLORS);
    GdiFlush();
    ReleaseDC(nullptr, dc);
  }

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    const int w = int(r.Width()), h = int(r.Height());
    std::vector<platform::Pixel> out(std::size_t(w) * h);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = TopDown(w, h);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const auto* px = static_cast<const platform::Pixel*>(bits);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = px[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
  }

  // What the taskbar and taskkill do: a posted WM_CLOSE.
  void SendClose(platform::WindowId main_window) override {
    PostMessageW(reinterpret_cast<HWND>(main_window), WM_CLOSE, 0, 0);
  }

  // taskkill without /F: WM_CLOSE to every top-level window of the process, here while
  // the program is not taking messages.
  void SendInterrupt() override {
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid == GetCurrentProcessId()) PostMessageW(window, WM_CLOSE, 0, 0);
          return TRUE;
        },
        0);
  }

  // The child runs this same test from its start up to this call, and there the body.
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    ++calls_;
    if (child_call_ == calls_) {
      body(*desk_);
      std::_Exit(98);  // Halt returned
    }
    if (child_call_ > 0) return 0;  // an earlier call, run by an earlier child
    desk_->Settle();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring command = L"\"" + Self() + L"\" --gtest_filter=" +
                           Wide(std::string(test->test_suite_name()) + "." + test->name());
    SetEnvironmentVariableA(kChildCall, std::to_string(calls_).c_str());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    SetEnvironmentVariableA(kChildCall, nullptr);
    CloseHandle(nul);
    if (!started) return -1;
    WaitForSingleObject(child.hProcess, 60'000);
    DWORD status = DWORD(-1);
    GetExitCodeProcess(child.hProcess, &status);
    AwaitWindowsGone(child.dwProcessId);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return int(status);
  }

  // GDI draws the banner: its glyphs are the platform's, not the shared renderer's.
  bool SharedTextRenderer() const override { return false; }
  // The overlay's windows go with the process, and with them what it wrote.
  bool WritesOutliveTheProgram() const override { return path_ == Path::kScreenDc; }

 private:
  static std::wstring Self() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
  }
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  // An ended process's windows are taken down after it has ended (under Wine, by the
  // server, in its own time): what the screen shows after the end is looked at once they
  // are gone, 2 s at most.
  static void AwaitWindowsGone(DWORD pid) {
    const DWORD give_up = GetTickCount() + 2000;
    while (HasWindow(pid) && GetTickCount() < give_up) Sleep(10);
    Sleep(50);  // and the screen beneath repainted
  }
  static bool HasWindow(DWORD pid) {
    struct Search {
      DWORD pid;
      bool found;
    } search{pid, false};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == s->pid) s->found = true;
          return !s->found;
        },
        LPARAM(&search));
    return search.found;
  }

  Path path_;
  std::vector<platform::Pixel> desktop_;  // as last painted
  int width_ = 0;
  std::unique_ptr<platform::win32::Desktop> desk_;
  int child_call_ = 0;
  int calls_ = 0;
};

std::unique_ptr<Backend> Make(Path path) {
  auto backend = std::make_unique<Win32Backend>(path);
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(
    win32, PortContract,
    ::testing::Values(
        BackendMaker{"win32", [] { return Make(Path::kScreenDc); }},
        BackendMaker{"win32_layered", [] { return Make(Path::kLayered); }},
        BackendMaker{"win32_layered_windows", [] { return Make(Path::kLayeredWindows); }},
        BackendMaker{"win32_layered_excluded", [] { return Make(Path::kLayeredExcluded); }}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
