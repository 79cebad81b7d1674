#include "platform/win32/live_screen.h"

#include "platform/win32/clock.h"
#include "platform/win32/windows_h.h"

namespace platform::win32 {

// --- areas

GdiArea GdiArea::Of(const ScreenRect& r) {
  if (r.Empty()) return GdiArea(CreateRectRgn(0, 0, 0, 0));
  return GdiArea(CreateRectRgn(r.left, r.top, r.right, r.bottom));
}

GdiArea::GdiArea(const GdiArea& o) : region_(CreateRectRgn(0, 0, 0, 0)) {
  CombineRgn(region_, o.region_, nullptr, RGN_COPY);
}

GdiArea& GdiArea::operator=(const GdiArea& o) {
  if (this != &o) CombineRgn(region_, o.region_, nullptr, RGN_COPY);
  return *this;
}

GdiArea::~GdiArea() { DeleteObject(region_); }

void GdiArea::Add(const GdiArea& a) { CombineRgn(region_, region_, a.region_, RGN_OR); }

void GdiArea::Take(const GdiArea& a) { CombineRgn(region_, region_, a.region_, RGN_DIFF); }

GdiArea GdiArea::Within(const ScreenRect& r) const {
  GdiArea in = Of(r);
  CombineRgn(in.region_, in.region_, region_, RGN_AND);
  return in;
}

bool GdiArea::Empty() const {
  RECT box{};
  return GetRgnBox(region_, &box) == NULLREGION;
}

std::vector<ScreenRect> GdiArea::Rects() const {
  std::vector<ScreenRect> rects;
  const DWORD size = GetRegionData(region_, 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return rects;
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (GetRegionData(region_, size, data) == 0) return rects;
  const auto* r = reinterpret_cast<const RECT*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i)
    rects.push_back(ScreenRect{r[i].left, r[i].top, r[i].right, r[i].bottom});
  return rects;
}

// --- the screen DC

void LiveScreen::Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst,
                      std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  const ScreenRect shown = screen_.Clip(x, y, w, h);
  put_backs_.Read(x, y, w, h, dst, stride, shown);
  open_ = open_.Union(shown);
}

void LiveScreen::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                       std::int64_t stride, HDC__* screen) {
  if (w <= 0 || h <= 0) return;
  GdiArea repaint = put_backs_.Write(x, y, w, h, src, stride, screen_.Clip(x, y, w, h));
  if (!repaint.Empty()) {
    pending_.Add(repaint);
    open_ = ScreenRect{};
  }
  Repaint(screen);
}

void LiveScreen::Repaint(HDC__* screen) {
  if (pending_.Empty()) return;
  if (redraws_ > 0 && CounterMicros() - last_piece_us_ < kPieceGapUs) return;
  RepaintPiece(screen, true);
}

void LiveScreen::Finish(HDC__* screen) {
  for (;;) {
    pending_.Take(put_backs_.Marks());
    if (pending_.Empty()) return;
    const std::int64_t wait = last_piece_us_ + kPieceGapUs - CounterMicros();
    if (redraws_ > 0 && wait > 0) ::Sleep(DWORD((wait + 999) / 1000));
    RepaintPiece(screen, false);
  }
}

void LiveScreen::RepaintPiece(HDC__* screen, bool open_waits) {
  // What the program has written since stays as it is.
  pending_.Take(put_backs_.Marks());
  GdiArea now = pending_;
  std::vector<ScreenRect> keep = put_backs_.Marks().Rects();
  if (open_waits && !open_.Empty()) {
    now.Take(GdiArea::Of(open_));
    keep.push_back(open_);
  }
  std::vector<ScreenRect> rects = now.Rects();
  if (rects.empty()) return;
  const std::vector<ScreenRect> piece = TakeRepaintPiece(&rects, keep);
  GdiArea out = GdiArea::Of(ScreenRect{});
  for (const ScreenRect& r : piece) out.Add(GdiArea::Of(r));
  pending_.Take(out);
  // The box on the screen before any window paints over it: a window that painted first
  // (under Wine, another X client) would be covered by the old picture again.
  GetPixel(screen, origin_x_ + piece[0].left, origin_y_ + piece[0].top);
  // In the desktop window's coordinates, the system's pixels.
  OffsetRgn(out.region(), origin_x_, origin_y_);
  // Every window over the desktop: frames and contents painted again by their owners, in
  // their own time. Not erased: the desktop's erase paints its wallpaper over the windows.
  RedrawWindow(nullptr, nullptr, out.region(), RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  last_piece_us_ = CounterMicros();
  ++redraws_;
}

void LiveScreen::Mark(std::int32_t x, std::int32_t y, int w, int h) {
  put_backs_.Mark(screen_.Clip(x, y, w, h));
}

}  // namespace platform::win32
