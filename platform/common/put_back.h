// Put-backs, on a backend that draws onto the windows themselves (X11's root, Windows' screen
// DC): a write that gives a rectangle back exactly as the last read of it found it puts the
// screen back there. What the read saw of a window may be stale by then (a terminal printed
// meanwhile), so the windows are asked to repaint that rectangle, all but the pixels that
// showed the program's own marks at that read (the banner, a leftward leg's starting cell):
// those were written by the program and never put back, and stay as it left them.
//
// The rule is the same on every such backend; each gives it its own kind of area (an X
// region, a GDI region), a value type with:
//   static Area Of(const ScreenRect& r);     // the rectangle, or nothing where it is empty
//   void Add(const Area& a);                 // this | a
//   void Take(const Area& a);                // this - a
//   Area Within(const ScreenRect& r) const;  // this & r
#pragma once

#include <cstdint>
#include <vector>

#include "platform/port.h"

namespace platform {

// A fingerprint of w x h pixels (row stride in pixels): equal pixels give equal ones, and a
// change anywhere, of any bit, gives another but for one chance in 2^64.
std::uint64_t PixelsPrint(const Pixel* px, int w, int h, std::int64_t stride);

// A window asked to repaint an area with a hole in it may show, in the hole, its own old
// pixels instead of what the screen had there: Wine copies what a window painted onto the
// screen by the rectangle around all it painted since it last waited for a message. So a
// repaint that keeps marks goes out in pieces, each with no mark inside the rectangle around
// it, one after another with time between them for the windows to have shown the last.
// TakeRepaintPiece takes the first such piece out of `rects` (an area's rectangles, as its
// region lists them; none of them meets a mark) and gives it: the first rectangle and every
// later one that keeps the rectangle around them clear of `marks`.
std::vector<ScreenRect> TakeRepaintPiece(std::vector<ScreenRect>* rects,
                                         const std::vector<ScreenRect>& marks);

template <typename Area>
class PutBacks {
 public:
  // A read of the w x h rectangle at (x, y), as `px` now holds it; `shown` is its part on
  // the screen.
  void Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* px, std::int64_t stride,
            const ScreenRect& shown) {
    last_ = Seen{x, y, w, h, PixelsPrint(px, w, h, stride)};
    marks_at_read_ = marks_.Within(shown);
    drawn_since_read_ = Area::Of(ScreenRect{});
    read_ = true;
  }
  // A write of the same: what the windows are to repaint, nothing where it puts nothing back.
  Area Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* px, std::int64_t stride,
             const ScreenRect& shown) {
    const Area there = Area::Of(shown);
    if (!read_ || x != last_.x || y != last_.y || w != last_.w || h != last_.h ||
        PixelsPrint(px, w, h, stride) != last_.print) {
      marks_.Add(there);
      drawn_since_read_.Add(there);
      return Area::Of(ScreenRect{});
    }
    // The rectangle is as it was at the read: the marks there are what they were then.
    marks_.Take(there);
    marks_.Add(marks_at_read_);
    Area repaint = there;
    repaint.Take(marks_at_read_);
    return repaint;
  }
  // The last read, if it was of the w x h rectangle at (x, y), now held as `px`: what it saw
  // there has been seen again since, and a write of these pixels puts it back. The marks stay
  // as they are.
  void SeenAgain(std::int32_t x, std::int32_t y, int w, int h, const Pixel* px,
                 std::int64_t stride) {
    if (read_ && x == last_.x && y == last_.y && w == last_.w && h == last_.h)
      last_.print = PixelsPrint(px, w, h, stride);
  }
  // What the program has written and not put back.
  const Area& Marks() const { return marks_; }
  // The marks that stay whatever the leg in flight does: those of the last read, and those
  // written before it outside its box; the leg's own drawing since left out.
  Area Kept() const {
    Area kept = marks_;
    kept.Take(drawn_since_read_);
    kept.Add(marks_at_read_);
    return kept;
  }
  // Marks written past Write (text drawn straight onto the screen).
  void Mark(const ScreenRect& shown) { marks_.Add(Area::Of(shown)); }
  void Mark(const Area& shown) { marks_.Add(shown); }

 private:
  struct Seen {
    std::int32_t x = 0, y = 0;
    int w = 0, h = 0;
    std::uint64_t print = 0;
  };
  Area marks_ = Area::Of(ScreenRect{});
  Area marks_at_read_ = Area::Of(ScreenRect{});
  Area drawn_since_read_ = Area::Of(ScreenRect{});
  Seen last_;
  bool read_ = false;
};

}  // namespace platform
