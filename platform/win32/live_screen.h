// The screen DC's put-backs: once a leg has put its box back onto the screen, the windows
// under it are asked to repaint (RedrawWindow of the area over the desktop and every window
// on it), so that a window that changed under the flight shows what it shows now instead of
// the picture the leg saved. The rule of what is a put-back and what stays is
// common/put_back.h's; here is its GDI side: areas as regions, and the redraw.
#pragma once

#include <cstdint>

#include "platform/common/put_back.h"
#include "platform/port.h"

struct HRGN__;

namespace platform::win32 {

// An area of the screen (the program's pixels) as a GDI region.
class GdiArea {
 public:
  static GdiArea Of(const ScreenRect& r);
  GdiArea(const GdiArea& o);
  GdiArea& operator=(const GdiArea& o);
  ~GdiArea();
  void Add(const GdiArea& a);
  void Take(const GdiArea& a);
  GdiArea Within(const ScreenRect& r) const;
  bool Empty() const;
  HRGN__* region() const { return region_; }

 private:
  explicit GdiArea(HRGN__* region) : region_(region) {}
  HRGN__* region_ = nullptr;
};

class LiveScreen {
 public:
  // The screen is width x height, its corner at (origin_x, origin_y) in the system's pixels.
  LiveScreen(int origin_x, int origin_y, int width, int height)
      : origin_x_(origin_x), origin_y_(origin_y), screen_{0, 0, width, height} {}

  // Every read and write of the screen DC, after the pixels have moved.
  void Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst, std::int64_t stride);
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);
  // Text drawn straight onto the screen: the program's own, kept.
  void Mark(std::int32_t x, std::int32_t y, int w, int h);

 private:
  int origin_x_, origin_y_;
  ScreenRect screen_;
  PutBacks<GdiArea> put_backs_;
};

}  // namespace platform::win32
