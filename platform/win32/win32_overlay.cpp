#include "platform/win32/win32_overlay.h"

#include <algorithm>
#include <cstring>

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

// The keyed screen's see-through colour: no colour of the desktop patterns or the saucer.
constexpr COLORREF kKey = RGB(1, 2, 0);
constexpr std::uint32_t kKeyRgb = 0x010200;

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

// Wine maps a window it was asked to show only when the thread next looks at its messages:
// a look for one that never comes does it, and takes nothing off the queue.
void LetTheSystemShow() {
  MSG message{};
  PeekMessageW(&message, nullptr, WM_APP + 0x3F00, WM_APP + 0x3F00, PM_NOREMOVE);
}

std::int64_t Now() { return CounterMicros(); }

using tuning::kCellPx;

}  // namespace

LayeredOverlay::LayeredOverlay(int width, int height) : overlay_(width, height) {}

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

void LayeredOverlay::CaptureScreen(const ScreenRect& r, Pixel* dst, std::int64_t stride,
                                   bool as_read) {
  const int w = int(r.Width()), h = int(r.Height());
  if (capture_ && as_read) {
    capture_(r.left, r.top, w, h, dst, stride);
    return;
  }
  if (!copy_.Hold(w, h)) {
    for (int row = 0; row < h; ++row) std::fill_n(dst + std::int64_t{row} * stride, w, Pixel{0});
    return;
  }
  // Where the system leaves layered windows out of plain copies (Windows without
  // composition), a read takes the desktop beneath, which the rule takes as it is; the look
  // that settles asks for them (CAPTUREBLT), to see them shown.
  BitBlt(capture_dc_, 0, 0, w, h, screen_dc_, origin_x_ + r.left, origin_y_ + r.top,
         as_read ? SRCCOPY : SRCCOPY | CAPTUREBLT);
  GdiFlush();
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* in = copy_.bits() + std::int64_t{row} * copy_.Width();
    Pixel* out = dst + std::int64_t{row} * stride;
    for (int i = 0; i < w; ++i) out[i] = in[i] & 0xFFFFFF;
  }
}

// Long enough after the last update, every pixel that turned see-through shows the desktop.
void LayeredOverlay::NoteRepaints() {
  if (overlay_.RepaintPending() && Now() - last_update_ >= tuning::kRepaintUs) overlay_.Repainted();
}

void LayeredOverlay::Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                          std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  const ScreenRect on = ScreenRect{0, 0, overlay_.Width(), overlay_.Height()}.Clip(x, y, w, h);
  for (int row = 0; row < h; ++row) std::fill_n(dst + std::int64_t{row} * stride, w, Pixel{0});
  if (on.Empty()) return;
  overlay_.Forget(on);
  CaptureScreen(on, dst + (on.top - std::int64_t{y}) * stride + (on.left - std::int64_t{x}), stride,
                true);
  NoteRepaints();
  overlay_.Compose(x, y, w, h, dst, stride);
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

// Per cell of the grid over a (across cells of kCellPx in a row, a's corner a cell's): the
// bounds of its opaque pixels, empty where none is.
std::vector<ScreenRect> LayeredOverlay::CellBounds(const ScreenRect& a, int across, int down) {
  const int w = int(a.Width()), h = int(a.Height());
  scan_.resize(std::size_t(w) * std::size_t(h));
  overlay_.CopyOut(a, scan_.data(), w);
  std::vector<ScreenRect> cell(std::size_t(across) * std::size_t(down));
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = scan_.data() + std::size_t(y) * std::size_t(w);
    for (int cx = 0; cx < across; ++cx) {
      const int x0 = cx * kCellPx, x1 = std::min(w, x0 + kCellPx);
      int first = -1, last = -1;
      for (int x = x0; x < x1; ++x)
        if (row[x]) {
          if (first < 0) first = x;
          last = x;
        }
      if (first < 0) continue;
      ScreenRect& c = cell[std::size_t(y / kCellPx) * std::size_t(across) + std::size_t(cx)];
      c = c.Union(ScreenRect{a.left + first, a.top + y, a.left + last + 1, a.top + y + 1});
    }
  }
  return cell;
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
  // The cells u covers, the grid's corner on a cell's.
  const ScreenRect a{u.left / kCellPx * kCellPx, u.top / kCellPx * kCellPx, u.right, u.bottom};
  const int across = (int(a.Width()) + kCellPx - 1) / kCellPx;
  const int down = (int(a.Height()) + kCellPx - 1) / kCellPx;
  return JoinTouching(CellBounds(a, across, down), across, down);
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

bool LayeredOverlay::MakeScreen() {
  const int w = overlay_.Width(), h = overlay_.Height();
  screen_window_ = MakeWindow(ScreenRect{0, 0, w, h});
  if (!screen_window_) return false;
  if (!SetLayeredWindowAttributes(screen_window_, kKey, 0, LWA_COLORKEY)) return false;
  ::ShowWindow(screen_window_, SW_SHOWNOACTIVATE);
  screen_window_dc_ = GetDC(screen_window_);
  if (!screen_window_dc_) return false;
  // A fresh overlay is all see-through: the key everywhere, filled without a picture.
  HBRUSH key = CreateSolidBrush(kKey);
  RECT all{0, 0, w, h};
  FillRect(screen_window_dc_, &all, key);
  DeleteObject(key);
  GdiFlush();
  LetTheSystemShow();
  return true;
}

void LayeredOverlay::Paint(const ScreenRect& part) {
  const ScreenRect r = ScreenRect{0, 0, overlay_.Width(), overlay_.Height()}.Clip(part);
  if (r.Empty() || !screen_window_dc_) return;
  // In bands of the picture's buffer, as small as the part allows.
  const int w = int(r.Width());
  const int band = std::max(1, std::min(int(r.Height()), tuning::kPaintBandPx / w));
  if (!picture_.Hold(w, band)) return;
  for (std::int32_t top = r.top; top < r.bottom; top += band) {
    const int bh = std::min<int>(band, r.bottom - top);
    overlay_.CopyOut(ScreenRect{r.left, top, r.right, top + bh}, picture_.bits(), picture_.Width());
    for (int row = 0; row < bh; ++row) {
      std::uint32_t* p = picture_.bits() + std::int64_t{row} * picture_.Width();
      for (int i = 0; i < w; ++i) {
        // See-through is the key; an opaque pixel of the key's own colour is told from it
        // by its lowest bit of blue, as near as the screen can show it.
        const std::uint32_t c = p[i] & 0xFFFFFF;
        p[i] = p[i] == 0 ? kKeyRgb : c == kKeyRgb ? c ^ 1 : c;
      }
    }
    GdiFlush();
    BitBlt(screen_window_dc_, r.left, top, w, bh, memory_dc_, 0, 0, SRCCOPY);
  }
  GdiFlush();
  LetTheSystemShow();
}

bool LayeredOverlay::PaintsWindow(HWND window) const {
  return window != nullptr && window == screen_window_;
}

void LayeredOverlay::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                           std::int64_t stride) {
  const ScreenRect r = overlay_.Write(x, y, w, h, src, stride);
  if (r.Empty()) return;
  if (kind_ == Kind::kKeyedScreen)
    Paint(r);
  else
    Regroup(r);
  last_update_ = Now();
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
    const std::int64_t until = Now() + tuning::kSettleTimeoutUs;
    while (!unsettled_.Empty() && !ShowsOpaque(unsettled_) && Now() < until) {
      LetTheSystemShow();
      ::Sleep(DWORD(tuning::kSettleNapUs / 1000));
    }
  }
  unsettled_ = ScreenRect{};
  const std::int64_t left = last_update_ + tuning::kRepaintUs - Now();
  if (left > 0) ::Sleep(DWORD((left + 999) / 1000));
  NoteRepaints();
}

}  // namespace platform::win32
