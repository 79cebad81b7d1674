// A top-down 32-bit DIB section selected into a memory device context: boxes move between
// it and the screen with BitBlt, and the pixel work happens in plain memory (0x00RRGGBB,
// row 0 at the top). It grows when a bigger box comes and keeps its size after.
#pragma once

#include <cstdint>

struct HDC__;
struct HBITMAP__;

namespace platform::win32 {

class MemoryDib {
 public:
  MemoryDib() = default;
  ~MemoryDib() { Release(); }
  MemoryDib(const MemoryDib&) = delete;
  MemoryDib& operator=(const MemoryDib&) = delete;

  // The memory DC it is selected into; the DC outlives it, or Release comes first.
  void Attach(HDC__* dc) { dc_ = dc; }
  // At least w x h pixels, in rows of Width() pixels; null where GDI has none (what it
  // held stays).
  std::uint32_t* Hold(int w, int h);
  std::uint32_t* bits() const { return bits_; }
  int Width() const { return w_; }
  // Its top-left w x h pixels (within what it holds) into dst, rows `stride` apart, as
  // 0x00RRGGBB: the byte GDI may leave above the colour goes.
  void CopyOut(int w, int h, std::uint32_t* dst, std::int64_t stride) const;
  // Selects the DC's own bitmap back and deletes the section.
  void Release();

 private:
  HDC__* dc_ = nullptr;
  HBITMAP__* bitmap_ = nullptr;
  void* old_ = nullptr;  // the DC's own bitmap
  std::uint32_t* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

}  // namespace platform::win32
