/*
 * Gives the shared put-back rule GDI regions as its areas, and invalidates the windows under each
 * put-back. GdiArea owns one HRGN, and a copy makes a region of its own. LiveScreen clips each
 * read and write to the screen and hands them to PutBacks. Write then turns the area PutBacks
 * returns from program pixels into system pixels before asking for the redraw.
 */
#include "platform/win32/live_screen.h"

#include "platform/win32/windows_h.h"

namespace platform::win32 {

// --- areas

GdiArea GdiArea::Of(const ScreenRect& r) {
  // An empty rectangle still gets a region, so every GdiArea holds one for the other operations to
  // combine with.
  if (r.Empty()) return GdiArea(CreateRectRgn(0, 0, 0, 0));
  return GdiArea(CreateRectRgn(r.left, r.top, r.right, r.bottom));
}

// A fresh region receives a copy, so each area deletes only its own handle.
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
  // The result is r cut down to this area, leaving this area unchanged.
  CombineRgn(in.region_, in.region_, region_, RGN_AND);
  return in;
}

bool GdiArea::Empty() const {
  RECT box{};
  return GetRgnBox(region_, &box) == NULLREGION;
}

// --- the screen DC

void LiveScreen::Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst,
                      std::int64_t stride) {
  // Empty or negative boxes never reach the put-back rule.
  if (w <= 0 || h <= 0) return;
  put_backs_.Read(x, y, w, h, dst, stride, screen_.Clip(x, y, w, h));
}

void LiveScreen::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                       std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  GdiArea repaint = put_backs_.Write(x, y, w, h, src, stride, screen_.Clip(x, y, w, h));
  if (repaint.Empty()) return;
  // In the desktop window's coordinates, the system's pixels.
  OffsetRgn(repaint.region(), origin_x_, origin_y_);
  // The desktop and every window over it: backgrounds erased, frames and contents painted
  // again by their owners, in their own time.
  RedrawWindow(nullptr, nullptr, repaint.region(),
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void LiveScreen::Mark(std::int32_t x, std::int32_t y, int w, int h) {
  put_backs_.Mark(screen_.Clip(x, y, w, h));
}

}  // namespace platform::win32
