// The keyed screen: one colour-keyed layered window over the whole screen, for a desktop
// that does not compose (win32_overlay.h), painted with BitBlt where the picture changes.
#include <algorithm>

#include "platform/common/geometry.h"
#include "platform/win32/tuning.h"
#include "platform/win32/win32_overlay.h"
#include "platform/win32/windows_h.h"

namespace platform::win32 {

namespace {

// The keyed screen's see-through colour: no colour of the desktop patterns or the saucer.
constexpr COLORREF kKey = RGB(1, 2, 0);
constexpr std::uint32_t kKeyRgb = 0x010200;

}  // namespace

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
  const int band =
      std::min(int(r.Height()), RowsPerBand(tuning::kPaintBandBytes, std::int64_t{w} * 4));
  if (!picture_.Hold(w, band)) return;
  ForBands(int(r.Height()), band, [&](int rows_down, int bh) {
    const std::int32_t top = r.top + rows_down;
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
  });
  GdiFlush();
  LetTheSystemShow();
}

bool LayeredOverlay::PaintsWindow(HWND window) const {
  return window != nullptr && window == screen_window_;
}

}  // namespace platform::win32
