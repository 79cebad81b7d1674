#include "platform/win32/win32_overlay.h"

#include <algorithm>

#include "platform/common/geometry.h"
#include "platform/overlay/host.h"
#include "platform/win32/clock.h"
#include "platform/win32/tuning.h"
#include "platform/win32/windows_h.h"

namespace platform::win32 {

namespace {

// Left out of screen copies (Windows 10 2004 and later); older headers lack the name.
constexpr DWORD kExcludeFromCapture = 0x11;

// Layered (its picture from UpdateLayeredWindow), click-through on every pixel, above every
// window that is not topmost, off the taskbar and Alt-Tab, and never activated.
constexpr DWORD kExStyle =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

// Looked up where they are: zaz.exe starts on a Windows that has none of them.
using SetAffinityFn = BOOL(WINAPI*)(HWND, DWORD);
using DwmFlushFn = HRESULT(WINAPI*)();
using DwmEnabledFn = HRESULT(WINAPI*)(BOOL*);

HMODULE Dwm() {
  static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  return dwm;
}

SetAffinityFn SetAffinity() {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  return user ? reinterpret_cast<SetAffinityFn>(
                    reinterpret_cast<void*>(GetProcAddress(user, "SetWindowDisplayAffinity")))
              : nullptr;
}

// Waits for the desktop window manager's next composition, where there is one.
void WaitForComposition() {
  static const DwmFlushFn flush =
      Dwm()
          ? reinterpret_cast<DwmFlushFn>(reinterpret_cast<void*>(GetProcAddress(Dwm(), "DwmFlush")))
          : nullptr;
  if (flush) flush();
}

// True where the desktop window manager composes the screen (Windows 8 and later always).
bool Composed() {
  const auto enabled = Dwm() ? reinterpret_cast<DwmEnabledFn>(reinterpret_cast<void*>(
                                   GetProcAddress(Dwm(), "DwmIsCompositionEnabled")))
                             : nullptr;
  BOOL on = FALSE;
  return enabled && SUCCEEDED(enabled(&on)) && on;
}

std::int64_t Now() { return CounterMicros(); }

using tuning::kCellPx;

}  // namespace

// Wine maps a window it was asked to show only when the thread next looks at its messages:
// a look for one that never comes does it, and takes nothing off the queue.
void LayeredOverlay::LetTheSystemShow() {
  MSG message{};
  PeekMessageW(&message, nullptr, WM_APP + 0x3F00, WM_APP + 0x3F00, PM_NOREMOVE);
}

LayeredOverlay::LayeredOverlay(int width, int height)
    : overlay_(width, height),
      cells_(width, height, kCellPx, kCellPx),
      repaint_(tuning::kRepaintUs, CounterMicros) {}

std::unique_ptr<LayeredOverlay> LayeredOverlay::Create(HINSTANCE instance,
                                                       const wchar_t* window_class, HDC screen_dc,
                                                       int origin_x, int origin_y, int width,
                                                       int height, Kind kind) {
  std::unique_ptr<LayeredOverlay> o(new LayeredOverlay(width, height));
  o->instance_ = instance;
  o->class_ = window_class;
  o->screen_dc_ = screen_dc;
  o->origin_x_ = origin_x;
  o->origin_y_ = origin_y;
  o->memory_dc_ = CreateCompatibleDC(screen_dc);
  o->capture_dc_ = CreateCompatibleDC(screen_dc);
  o->picture_.Attach(o->memory_dc_);
  o->copy_.Attach(o->capture_dc_);
  if (!o->memory_dc_ || !o->capture_dc_ || !o->picture_.Hold(kCellPx, kCellPx)) return nullptr;

  // The probe: a window of one see-through pixel, made, given its picture and shown the way
  // the small windows will be. Where any of it fails the screen DC stays.
  HWND probe = CreateWindowExW(kExStyle, window_class, L"zaz", WS_POPUP, origin_x, origin_y, 1, 1,
                               nullptr, nullptr, instance, nullptr);
  if (!probe) return nullptr;
  // Asked of every window; where the first is refused, no other is asked.
  if (const SetAffinityFn set = SetAffinity())
    o->excluded_ = o->system_excludes_ = set(probe, kExcludeFromCapture);
  o->picture_.bits()[0] = 0;
  POINT at{origin_x, origin_y}, from{0, 0};
  SIZE size{1, 1};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const bool shown =
      UpdateLayeredWindow(probe, screen_dc, &at, &size, o->memory_dc_, &from, 0, &blend, ULW_ALPHA);
  if (shown) ::ShowWindow(probe, SW_SHOWNOACTIVATE);
  ::DestroyWindow(probe);
  if (!shown) return nullptr;
  if (kind == Kind::kAuto) kind = Composed() ? Kind::kWindows : Kind::kKeyedScreen;
  o->kind_ = kind;
  if (kind == Kind::kKeyedScreen && !o->MakeScreen()) return nullptr;
  return o;
}

LayeredOverlay::~LayeredOverlay() {
  if (screen_window_) {
    if (screen_window_dc_) ReleaseDC(screen_window_, screen_window_dc_);
    ::DestroyWindow(screen_window_);
  }
  for (const Shown& s : shown_) ::DestroyWindow(s.window);
  for (HWND w : spares_) ::DestroyWindow(w);
  picture_.Release();
  if (memory_dc_) DeleteDC(memory_dc_);
  copy_.Release();
  if (capture_dc_) DeleteDC(capture_dc_);
}

void LayeredOverlay::UseCapture(Capture capture) {
  capture_ = std::move(capture);
  excluded_ = capture_ != nullptr || system_excludes_;
}

// --- reads

bool LayeredOverlay::CaptureScreen(const ScreenRect& r, Pixel* dst, std::int64_t stride,
                                   bool as_read) {
  const int w = int(r.Width()), h = int(r.Height());
  if (capture_ && as_read) {
    capture_(r.left, r.top, w, h, dst, stride);
    return true;
  }
  if (!copy_.Hold(w, h)) {
    FillOutside(dst, stride, w, h, ScreenRect{});
    return false;
  }
  // Where the system leaves layered windows out of plain copies (Windows without
  // composition), a read takes the desktop beneath, which the rule takes as it is; the look
  // that settles asks for them (CAPTUREBLT), to see them shown.
  BitBlt(capture_dc_, 0, 0, w, h, screen_dc_, origin_x_ + r.left, origin_y_ + r.top,
         as_read ? SRCCOPY : SRCCOPY | CAPTUREBLT);
  GdiFlush();
  copy_.CopyOut(w, h, dst, stride);
  return true;
}

void LayeredOverlay::Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                          std::int64_t stride) {
  // Long enough after the last update, every pixel that turned see-through shows the
  // desktop: the repaint clock tells the rule so.
  const ScreenRect screen{0, 0, overlay_.Width(), overlay_.Height()};
  overlay::ReadThrough(
      overlay_, x, y, w, h, dst, stride, std::span(&screen, 1),
      [this](const ScreenRect& on, Pixel* at, std::int64_t s) {
        return CaptureScreen(on, at, s, true);
      },
      &repaint_);
}

// --- writes

HWND LayeredOverlay::MakeWindow(const ScreenRect& r) {
  HWND w =
      CreateWindowExW(kExStyle, class_, L"zaz", WS_POPUP, origin_x_ + r.left, origin_y_ + r.top,
                      int(r.Width()), int(r.Height()), nullptr, nullptr, instance_, nullptr);
  if (w && system_excludes_)
    if (const SetAffinityFn set = SetAffinity()) set(w, kExcludeFromCapture);
  return w;
}

// The bounds of the opaque pixels in `part` (one cell, or less), empty where none is.
ScreenRect LayeredOverlay::OpaqueBounds(const ScreenRect& part) {
  const int w = int(part.Width()), h = int(part.Height());
  scan_.resize(std::size_t(w) * std::size_t(h));
  overlay_.CopyOut(part, scan_.data(), w);
  ScreenRect bounds{};
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = scan_.data() + std::size_t(y) * std::size_t(w);
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    bounds = bounds.Union(
        ScreenRect{part.left + first, part.top + y, part.left + last + 1, part.top + y + 1});
  }
  return bounds;
}

namespace {

// Cells that touch, side or corner, make one group: the bounds of each. Takes the cells.
std::vector<ScreenRect> JoinTouching(std::vector<ScreenRect> cell, int across, int down) {
  std::vector<ScreenRect> groups;
  std::vector<int> stack;
  for (int start = 0; start < across * down; ++start) {
    if (cell[std::size_t(start)].Empty()) continue;
    ScreenRect g{};
    stack.assign(1, start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (cell[std::size_t(i)].Empty()) continue;
      g = g.Union(cell[std::size_t(i)]);
      cell[std::size_t(i)] = ScreenRect{};
      const int cx = i % across, cy = i / across;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx >= 0 && ny >= 0 && nx < across && ny < down &&
              !cell[std::size_t(ny * across + nx)].Empty())
            stack.push_back(ny * across + nx);
        }
    }
    groups.push_back(g);
  }
  return groups;
}

}  // namespace

std::vector<ScreenRect> LayeredOverlay::Groups(const ScreenRect& u) {
  // The cells u touches, from the corner of its first one: a block `across` cells wide.
  const ScreenRect a{u.left / kCellPx * kCellPx, u.top / kCellPx * kCellPx, u.right, u.bottom};
  const int i0 = int(a.left) / kCellPx, j0 = int(a.top) / kCellPx;
  const int across = int(a.right - 1) / kCellPx - i0 + 1;
  const int down = int(a.bottom - 1) / kCellPx - j0 + 1;
  std::vector<ScreenRect> cell(std::size_t(across) * std::size_t(down));
  cells_.ForTiles(a, [&](int i, const ScreenRect& part) {
    const int cx = i % cells_.Across() - i0, cy = i / cells_.Across() - j0;
    cell[std::size_t(cy) * std::size_t(across) + std::size_t(cx)] = OpaqueBounds(part);
  });
  return JoinTouching(std::move(cell), across, down);
}

bool LayeredOverlay::Update(HWND window, const ScreenRect& r, bool show) {
  const int w = int(r.Width()), h = int(r.Height());
  if (!picture_.Hold(w, h)) return false;
  overlay_.CopyOut(r, picture_.bits(), picture_.Width());
  GdiFlush();
  POINT at{origin_x_ + r.left, origin_y_ + r.top}, from{0, 0};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(window, screen_dc_, &at, &size, memory_dc_, &from, 0, &blend, ULW_ALPHA))
    return false;
  if (show) {
    // Shown once it has its picture, so it never shows an empty frame; on top of the
    // topmost windows, as a new one would be.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    LetTheSystemShow();
  }
  return true;
}

void LayeredOverlay::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                           std::int64_t stride) {
  const ScreenRect r = overlay_.Write(x, y, w, h, src, stride);
  if (r.Empty()) return;
  if (kind_ == Kind::kKeyedScreen)
    Paint(r);
  else
    Regroup(r);
  repaint_.Flushed();
  unsettled_ = unsettled_.Union(r);
  // Left out of every copy, the overlay never shows in one: nothing read can be stale.
  if (excluded_) overlay_.Repainted();
  KeepOnTop();
}

std::vector<LayeredOverlay::Shown> LayeredOverlay::TakeTouched(const ScreenRect& r, ScreenRect* u) {
  std::vector<Shown> touched;
  for (std::size_t i = 0; i < shown_.size();) {
    if (!shown_[i].r.Clip(r).Empty()) {
      *u = u->Union(shown_[i].r);
      touched.push_back(shown_[i]);
      shown_.erase(shown_.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  return touched;
}

HWND LayeredOverlay::WindowFor(const ScreenRect& g, std::vector<Shown>* touched, bool* show) {
  // The window that showed most of the group shows it now: the saucer keeps its window,
  // moved along with it.
  std::size_t best = touched->size();
  std::int64_t most = -1;
  for (std::size_t i = 0; i < touched->size(); ++i) {
    const ScreenRect both = (*touched)[i].r.Clip(g);
    const std::int64_t area = both.Empty() ? 0 : both.Width() * both.Height();
    if (area > most) most = area, best = i;
  }
  *show = best == touched->size();
  if (!*show) {
    HWND window = (*touched)[best].window;
    touched->erase(touched->begin() + std::ptrdiff_t(best));
    return window;
  }
  if (spares_.empty()) return MakeWindow(g);
  HWND window = spares_.back();
  spares_.pop_back();
  return window;
}

void LayeredOverlay::Retire(const std::vector<Shown>& windows) {
  for (const Shown& s : windows) {
    ::ShowWindow(s.window, SW_HIDE);
    if (spares_.size() < tuning::kSpares)
      spares_.push_back(s.window);
    else
      ::DestroyWindow(s.window);
  }
}

void LayeredOverlay::Regroup(const ScreenRect& r) {
  // The windows that show a changed pixel are redrawn; the others still show what they
  // hold as it is.
  ScreenRect u = r;
  std::vector<Shown> touched = TakeTouched(r, &u);
  for (const ScreenRect& g : Groups(u)) {
    bool show = false;
    HWND window = WindowFor(g, &touched, &show);
    if (!window) continue;
    if (Update(window, g, show))
      shown_.push_back(Shown{window, g});
    else
      spares_.push_back(window);
  }
  // Those no group needs now go off the screen, kept for the next.
  Retire(touched);
}

void LayeredOverlay::KeepOnTop() {
  // Looked at now and then: a window that went above the saucer for a moment is no harm.
  const std::int64_t now = Now();
  if (now - last_top_check_ < tuning::kTopCheckUs) return;
  last_top_check_ = now;
  const std::size_t ours = shown_.size() + (screen_window_ ? 1 : 0);
  if (ours == 0) return;
  const auto is_ours = [this](HWND w) {
    return w == screen_window_ ||
           std::any_of(shown_.begin(), shown_.end(), [w](const Shown& s) { return s.window == w; });
  };
  // From the top of the z-order down to the last of ours: a shown window not ours among them
  // lies above one of ours.
  std::size_t seen = 0;
  bool covered = false;
  for (HWND w = GetTopWindow(nullptr); w && seen < ours; w = GetWindow(w, GW_HWNDNEXT)) {
    if (is_ours(w))
      ++seen;
    else if (IsWindowVisible(w))
      covered = true;
    if (covered) break;
  }
  if (!covered) return;
  std::vector<HWND> raise;
  for (const Shown& s : shown_) raise.push_back(s.window);
  if (screen_window_) raise.push_back(screen_window_);
  for (HWND w : raise)
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// --- settling

bool LayeredOverlay::ShowsOpaque(const ScreenRect& r) {
  const ScreenRect on = ScreenRect{0, 0, overlay_.Width(), overlay_.Height()}.Clip(r);
  if (on.Empty()) return true;
  const int w = int(on.Width()), h = int(on.Height());
  std::vector<Pixel> shown(std::size_t(w) * std::size_t(h));
  std::vector<std::uint32_t> picture(shown.size());
  CaptureScreen(on, shown.data(), w, false);
  overlay_.CopyOut(on, picture.data(), w);
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (picture[i] != 0 && (picture[i] & 0xFFFFFF) != shown[i]) return false;
  return true;
}

void LayeredOverlay::Settle() {
  GdiFlush();
  WaitForComposition();
  // Left out of the system's copies, the overlay cannot be looked at: the composition waited
  // for shows it.
  if (!system_excludes_) {
    overlay::SettleUntilShown([this] { return unsettled_.Empty() || ShowsOpaque(unsettled_); },
                              CounterMicros,
                              [] {
                                LetTheSystemShow();
                                ::Sleep(DWORD(overlay::kSettleNapUs / 1000));
                              });
  }
  unsettled_ = ScreenRect{};
  const std::int64_t left = repaint_.LeftUs();
  if (left > 0) ::Sleep(DWORD((left + 999) / 1000));
  repaint_.Check(overlay_);
}

}  // namespace platform::win32
