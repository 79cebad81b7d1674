/*
 * Grows the memory DC's DIB section to fit the boxes asked for, and copies boxes out of it with
 * the top byte cleared.
 */
#include "platform/win32/dib.h"

#include <algorithm>

#include "platform/win32/windows_h.h"

namespace platform::win32 {

std::uint32_t* MemoryDib::Hold(int w, int h) {
  if (w <= w_ && h <= h_) return bits_;
  // Each side grows to the larger of asked and held: holding 100x50 and asked for 40x80 gives
  // 100x80.
  const int bw = std::max(w, w_), bh = std::max(h, h_);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bw;
  info.bmiHeader.biHeight = -bh;  // top-down: row 0 is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  // SelectObject gives back what the DC held. Only before the first section is that the DC's own
  // bitmap, kept for Release; later it is the old section, deleted once deselected.
  HGDIOBJ was = SelectObject(dc_, bitmap);
  if (bitmap_)
    DeleteObject(bitmap_);
  else
    old_ = was;
  bitmap_ = bitmap;
  bits_ = static_cast<std::uint32_t*>(bits);
  w_ = bw;
  h_ = bh;
  return bits_;
}

void MemoryDib::CopyOut(int w, int h, std::uint32_t* dst, std::int64_t stride) const {
  for (int row = 0; row < h; ++row) {
    // Rows of the section are w_ pixels apart, whatever w was asked.
    const std::uint32_t* in = bits_ + std::int64_t{row} * w_;
    std::uint32_t* out = dst + std::int64_t{row} * stride;
    for (int i = 0; i < w; ++i) out[i] = in[i] & 0xFFFFFF;
  }
}

void MemoryDib::Release() {
  if (!bitmap_) return;
  if (dc_) SelectObject(dc_, static_cast<HGDIOBJ>(old_));
  DeleteObject(bitmap_);
  bitmap_ = nullptr;
  old_ = nullptr;
  bits_ = nullptr;
  w_ = h_ = 0;
}

}  // namespace platform::win32
