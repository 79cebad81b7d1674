#include "vcl/graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/port.h"

namespace {

// One side of a copy: a bitmap (whose bounds clip) or the screen (which does not: the port
// reads black and drops writes off the screen).
struct Side {
  TBitmap* bitmap;
  bool screen;
};

// Narrows a copy of n pixels from `from` on one side to `to` on the other, so that
// [from, from + n) lies within [0, limit), the bounds of the bitmap on `from`'s side; `to`
// moves with it.
void Clip(std::int64_t& from, std::int64_t& to, std::int64_t& n, std::int64_t limit) {
  if (from < 0) {
    to -= from;
    n += from;
    from = 0;
  }
  if (from + n > limit) n = limit - from;
}

}  // namespace

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  if (!Canvas) return;
  const Side dst{bitmap_, bitmap_ == nullptr && dc_ != nullptr};
  const Side src{Canvas->bitmap_, Canvas->bitmap_ == nullptr && Canvas->dc_ != nullptr};
  if ((!dst.bitmap && !dst.screen) || (!src.bitmap && !src.screen)) return;
  if (!dst.bitmap && !src.bitmap) return;

  std::int64_t w = std::min<std::int64_t>(std::int64_t{Dest.Right} - Dest.Left,
                                          std::int64_t{Source.Right} - Source.Left);
  std::int64_t h = std::min<std::int64_t>(std::int64_t{Dest.Bottom} - Dest.Top,
                                          std::int64_t{Source.Bottom} - Source.Top);
  std::int64_t dx = Dest.Left, dy = Dest.Top, sx = Source.Left, sy = Source.Top;
  if (dst.bitmap) {
    Clip(dx, sx, w, dst.bitmap->Width());
    Clip(dy, sy, h, dst.bitmap->Height());
  }
  if (src.bitmap) {
    Clip(sx, dx, w, src.bitmap->Width());
    Clip(sy, dy, h, src.bitmap->Height());
  }
  if (w <= 0 || h <= 0) return;

  platform::Port& port = platform::Current();
  if (dst.bitmap && src.bitmap) {
    for (std::int64_t r = 0; r < h; ++r)
      std::memmove(dst.bitmap->ScanLine(int(dy + r)) + dx, src.bitmap->ScanLine(int(sy + r)) + sx,
                   std::size_t(w) * sizeof(std::uint32_t));
  } else if (dst.bitmap) {
    port.ReadScreen(std::int32_t(sx), std::int32_t(sy), int(w), int(h),
                    dst.bitmap->ScanLine(int(dy)) + dx, dst.bitmap->Width());
  } else {
    port.WriteScreen(std::int32_t(dx), std::int32_t(dy), int(w), int(h),
                     src.bitmap->ScanLine(int(sy)) + sx, src.bitmap->Width());
  }
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (bitmap_ || !dc_) return;  // the program only writes text onto the screen
  platform::FontRequest font;
  font.name = Font.Name;
  font.points = Font.Size;
  font.bold = (Font.Style & fsBold) != 0;
  font.italic = (Font.Style & fsItalic) != 0;
  font.colour = Font.Color & 0xFFFFFF;
  // Only the transparent background is ever asked for; an opaque one is not drawn either.
  platform::Current().DrawText(X, Y, Text, font);
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::Reserve(std::size_t n) {
  if (n <= capacity_) return;
  pixels_ = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  capacity_ = n;
}

void TBitmap::SetSizeUnfilled(int Width, int Height) {
  width_ = std::max(Width, 0);
  height_ = std::max(Height, 0);
  Reserve(std::size_t(width_) * std::size_t(height_));
}

void TBitmap::SetSize(int Width, int Height) {
  SetSizeUnfilled(Width, Height);
  std::fill_n(pixels_.get(), std::size_t(width_) * std::size_t(height_), clBlack);
}

void TBitmap::Assign(int Width, int Height, const std::uint32_t* Pixels) {
  SetSizeUnfilled(Width, Height);
  std::copy_n(Pixels, std::size_t(width_) * std::size_t(height_), pixels_.get());
}
