// The Screen Saver dialog's part, for the tests of zaz.scr under Wine, and their eyes on
// what it shows. One program, four jobs:
//   saver_probe host X Y W H PROGRAM CONTROL LOG
//     a window whose client area is W x H at (X, Y), painted a plain colour; LOG gets
//     "hwnd N" and "host P" (its process id). Once CONTROL says "start" it runs
//     `PROGRAM /p <its handle>` as the dialog runs a preview, and notes "pid P". Once it
//     says "destroy" it notes "alive" where the preview still runs, destroys its window and
//     notes how the preview ended ("ended STATUS MS", MS from the window's end); once it
//     says "exit" it ends without destroying it.
//   saver_probe watch PID HOST_PID LOG
//     "watching", then once the host process has ended, how process PID ended after it
//     ("ended STATUS MS", or "running" where it had not within 5 s).
//   saver_probe box LOG CONTROL
//     waits up to 20 s for a message box, notes "box CAPTION|TEXT|OWNER|L,T,R,B" (OWNER the
//     owner's handle, 0 for none; its place on the screen), and once the file CONTROL is
//     there presses its OK.
//   saver_probe stay FILE
//     does nothing until FILE is there: started first, it keeps a virtual desktop open
//     while the host comes and goes.
//   saver_probe name PATH LOG
//     notes "name SHORT": the short 8.3 file name of PATH (no folder).
//   saver_probe short PATH LOG
//     runs PATH by its short 8.3 path, no argument, and notes "status S".
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string log_path;

void Note(const std::string& line) {
  if (FILE* f = std::fopen(log_path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Narrow(const wchar_t* text) {
  char out[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
  return out;
}

std::wstring Widen(const char* text) {
  wchar_t out[1024] = {};
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 1023);
  return out;
}

std::string ReadControl(const char* path) {
  char text[32] = {};
  if (FILE* f = std::fopen(path, "rb")) {
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
  }
  return text;
}

// Runs a command line; the process, or null.
HANDLE Run(std::wstring command_line, DWORD* pid) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return nullptr;
  CloseHandle(info.hThread);
  if (pid) *pid = info.dwProcessId;
  return info.hProcess;
}

// How `process` ends within 5 s of now: "ended STATUS MS", or "running".
std::string Ending(HANDLE process) {
  const ULONGLONG from = GetTickCount64();
  if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) return "running";
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  return "ended " + std::to_string(status) + " " + std::to_string(GetTickCount64() - from);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(RGB(0x30, 0x60, 0xA0));
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Host(int x, int y, int w, int h, const char* program, const char* control) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HostProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"zaz.PreviewHost";
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&window_class);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  RECT frame{0, 0, w, h};
  AdjustWindowRect(&frame, style, FALSE);
  HWND window =
      CreateWindowExW(0, window_class.lpszClassName, L"preview host", style, x + frame.left,
                      y + frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                      nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  UpdateWindow(window);
  const auto handle = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window));
  Note("hwnd " + std::to_string(handle));
  Note("host " + std::to_string(GetCurrentProcessId()));
  HANDLE preview = nullptr;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const std::string what = ReadControl(control);
    if (!preview && what.rfind("start", 0) == 0) {
      DWORD pid = 0;
      preview = Run(L"\"" + Widen(program) + L"\" /p " + std::to_wstring(handle), &pid);
      if (!preview) {
        Note("no preview");
        return 1;
      }
      Note("pid " + std::to_string(pid));
    }
    if (preview && what.rfind("destroy", 0) == 0) {
      if (WaitForSingleObject(preview, 0) == WAIT_TIMEOUT) Note("alive");
      DestroyWindow(window);
      Note(Ending(preview));
      return 0;
    }
    if (preview && what.rfind("exit", 0) == 0) {
      Note("exiting");
      ExitProcess(0);  // the window is left to the system
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

int Watch(DWORD pid, DWORD host_pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, host_pid);
  if (!process || !host) {
    Note("cannot watch");
    return 1;
  }
  Note("watching");
  WaitForSingleObject(host, INFINITE);
  Note(Ending(process));
  return 0;
}

HWND found_box = nullptr;

BOOL CALLBACK FindBox(HWND window, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
    found_box = window;
    return FALSE;
  }
  return TRUE;
}

int Box(const char* control) {
  for (int i = 0; i < 200 && !found_box; ++i) {
    EnumWindows(FindBox, 0);
    if (!found_box) Sleep(100);
  }
  if (!found_box) {
    Note("no box");
    return 1;
  }
  wchar_t caption[256] = {}, text[1024] = {};
  GetWindowTextW(found_box, caption, 256);
  // A message box's text is its static control 0xFFFF.
  GetDlgItemTextW(found_box, 0xFFFF, text, 1024);
  std::string flat = Narrow(text);
  for (char& c : flat)
    if (c == '\n' || c == '\r') c = ' ';
  const auto owner = reinterpret_cast<std::uintptr_t>(GetWindow(found_box, GW_OWNER));
  RECT r{};
  GetWindowRect(found_box, &r);
  Note("box " + Narrow(caption) + "|" + flat + "|" + std::to_string(owner) + "|" +
       std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
       std::to_string(r.bottom));
  while (GetFileAttributesA(control) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  PostMessageW(found_box, WM_COMMAND, IDOK, 0);
  return 0;
}

int Short(const char* path, bool run) {
  wchar_t short_path[MAX_PATH] = {};
  if (!GetShortPathNameW(Widen(path).c_str(), short_path, MAX_PATH)) {
    Note("no short name");
    return 1;
  }
  if (!run) {
    const wchar_t* name = wcsrchr(short_path, L'\\');
    Note("name " + Narrow(name ? name + 1 : short_path));
    return 0;
  }
  HANDLE process = Run(L"\"" + std::wstring(short_path) + L"\"", nullptr);
  if (!process) {
    Note("cannot run");
    return 1;
  }
  WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  Note("status " + std::to_string(status));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string job = argc > 1 ? argv[1] : "";
  if (job == "host" && argc == 9) {
    log_path = argv[8];
    return Host(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                argv[6], argv[7]);
  }
  if (job == "watch" && argc == 5) {
    log_path = argv[4];
    return Watch(DWORD(std::strtoul(argv[2], nullptr, 10)),
                 DWORD(std::strtoul(argv[3], nullptr, 10)));
  }
  if (job == "box" && argc == 4) {
    log_path = argv[2];
    return Box(argv[3]);
  }
  if (job == "stay" && argc == 3) {
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
    return 0;
  }
  if ((job == "name" || job == "short") && argc == 4) {
    log_path = argv[3];
    return Short(argv[2], job == "short");
  }
  std::fprintf(stderr, "usage: saver_probe host|watch|box|name|short ...\n");
  return 2;
}
