// A window for the end-to-end run to fly zaz.exe over: a plain colour that changes once a
// file appears (the run says when), repainted as any window repaints, and a note of every
// click it gets. It never takes the keyboard from the window the user works in.
//   colour_window X Y W H FIRST SECOND TRIGGER LOG [still]
// FIRST and SECOND are 0xRRGGBB; TRIGGER is the file whose coming turns FIRST into SECOND;
// LOG gets a line "changed" then, and "click X Y" (screen pixels) for each left click.
// With "still", the window keeps its change to itself: it paints SECOND only where it is
// asked to paint again, and the screen shows FIRST elsewhere until then.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

COLORREF colour = 0;
COLORREF second = 0;
bool still = false;
std::string trigger, log_path;

COLORREF FromRgb(unsigned long rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Note(const std::string& line) {
  if (FILE* f = std::fopen(log_path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      if (GetFileAttributesA(trigger.c_str()) != INVALID_FILE_ATTRIBUTES) {
        KillTimer(window, 1);
        colour = second;
        if (!still) {
          InvalidateRect(window, nullptr, FALSE);
          UpdateWindow(window);
        }
        Note("changed");
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN: {
      POINT p{short(LOWORD(lparam)), short(HIWORD(lparam))};
      ClientToScreen(window, &p);
      Note("click " + std::to_string(p.x) + " " + std::to_string(p.y));
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  still = argc == 10 && std::string(argv[9]) == "still";
  if (argc != 9 && !still) {
    std::fprintf(stderr, "usage: colour_window X Y W H FIRST SECOND TRIGGER LOG [still]\n");
    return 2;
  }
  colour = FromRgb(std::strtoul(argv[5], nullptr, 0));
  second = FromRgb(std::strtoul(argv[6], nullptr, 0));
  trigger = argv[7];
  log_path = argv[8];
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = Proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.lpszClassName = "zaz.ColourWindow";
  RegisterClassA(&window_class);
  HWND window =
      CreateWindowExA(WS_EX_NOACTIVATE, window_class.lpszClassName, "colour", WS_POPUP,
                      std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                      std::atoi(argv[4]), nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  SetTimer(window, 1, 20, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
