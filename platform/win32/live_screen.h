// The screen DC's put-backs: once a leg has put its box back onto the screen, the windows
// under it are asked to repaint (RedrawWindow of the area over the desktop and every window
// on it), so that a window that changed under the flight shows what it shows now instead of
// the picture the leg saved. The rule of what is a put-back and what stays is
// common/put_back.h's; here is its GDI side: areas as regions, and the redraw, in pieces
// that leave no mark inside the rectangle around any of them, one every kPieceGapUs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/common/put_back.h"
#include "platform/port.h"

struct HDC__;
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
  // The rectangles the region is made of, in its own order (bands, top to bottom).
  std::vector<ScreenRect> Rects() const;
  HRGN__* region() const { return region_; }

 private:
  explicit GdiArea(HRGN__* region) : region_(region) {}
  HRGN__* region_ = nullptr;
};

class LiveScreen {
 public:
  // The time between two pieces of a repaint: room for a window to paint one and wait for its
  // next message (under Wine, where what it painted goes to the screen) before the next.
  static constexpr std::int64_t kPieceGapUs = 50'000;

  // The screen is width x height, its corner at (origin_x, origin_y) in the system's pixels.
  LiveScreen(int origin_x, int origin_y, int width, int height)
      : origin_x_(origin_x), origin_y_(origin_y), screen_{0, 0, width, height} {}

  // Every read and write of the screen DC, after the pixels have moved; a write through
  // `screen`, which a repaint waits for.
  void Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst, std::int64_t stride);
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride,
             HDC__* screen);
  // Text drawn straight onto the screen: the program's own, kept.
  void Mark(std::int32_t x, std::int32_t y, int w, int h);
  // The next piece of what is still to repaint, if its time has come (each write asks).
  void Repaint(HDC__* screen);
  // Every piece still to repaint, each in its turn: the flight is over.
  void Finish(HDC__* screen);
  // RedrawWindow calls made so far, one a piece; whether some are still to come.
  std::int64_t Redraws() const { return redraws_; }
  bool Pending() const { return !pending_.Empty(); }

 private:
  // The next piece out, now. Where a flight's box is open, its part waits: the saucer is
  // drawn there, and the box is repainted when it is put back.
  void RepaintPiece(HDC__* screen, bool open_waits);

  int origin_x_, origin_y_;
  ScreenRect screen_;
  PutBacks<GdiArea> put_backs_;
  GdiArea pending_ = GdiArea::Of(ScreenRect{});  // put back, not yet asked to repaint
  ScreenRect open_;                              // what has been read since the last put-back
  std::int64_t last_piece_us_ = 0;
  std::int64_t redraws_ = 0;
};

}  // namespace platform::win32
