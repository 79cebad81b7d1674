// Asking the windows to repaint. The root path's put-backs: once a leg has put its box back
// on the root, the windows under it are asked to repaint (as xrefresh does for the whole
// screen), so that a window that changed under the flight shows what it shows now instead of
// the picture the leg saved. And a change of compositor: what the root path drew on the
// windows went into their own pictures when a compositor redirected them, and no expose of
// the screen reaches a redirected window, so each is cleared there and paints itself again.
// The rule of what is a put-back and what stays is common/put_back.h's; here is its X side:
// areas as Xlib regions, and the expose itself, one override-redirect window mapped and
// unmapped again, shaped to the area.
#pragma once

#include <cstdint>

#include "platform/common/put_back.h"
#include "platform/port.h"

struct _XDisplay;
struct _XRegion;

namespace platform::x11 {

// An area of the screen as an Xlib region.
class XArea {
 public:
  static XArea Of(const ScreenRect& r);
  XArea(const XArea& o);
  XArea& operator=(const XArea& o);
  ~XArea();
  void Add(const XArea& a);
  void Take(const XArea& a);
  XArea Within(const ScreenRect& r) const;
  bool Empty() const;
  // The smallest rectangle that holds it.
  ScreenRect Bounds() const;
  _XRegion* region() const { return region_; }

 private:
  XArea();
  _XRegion* region_ = nullptr;
};

class LiveRoot {
 public:
  LiveRoot(_XDisplay* display, unsigned long root, int width, int height);
  ~LiveRoot();
  LiveRoot(const LiveRoot&) = delete;
  LiveRoot& operator=(const LiveRoot&) = delete;

  // Every read and write of the root path, after the pixels have moved.
  void Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst, std::int64_t stride);
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);

  // The root path taken again from the overlay: nothing the program wrote on the root before
  // is there any more (the windows have shown themselves since), so none of it is a mark.
  void Forget();
  // A box read on the overlay, whose put-back comes onto the root as `px`: taken as read
  // here, so that its put-back is one and the windows under it repaint; `own` is what the
  // overlay showed of the program's own in it (the banner), which stays as a mark.
  void TakeRead(const ScreenRect& box, const Pixel* px, const XArea& own);
  // That box, its put-back now coming as `px` (what the root shows under it was seen again):
  // still a put-back.
  void SeenAgain(const ScreenRect& box, const Pixel* px);

  // The windows under `area` repaint: the server paints their backgrounds there and sends
  // them Expose. Nothing where the server has no SHAPE to cut the window to the area.
  void Repaint(const XArea& area);
  // Every viewable window in r, the root's children and theirs, redirected or not: cleared
  // there to its background, with an Expose for it; then the screen there repaints (as
  // Repaint), so that a compositor draws it again too. The program's marks are kept.
  void RepaintEach(const ScreenRect& r);
  const PutBacks<XArea>& put_backs() const { return put_backs_; }

 private:
  _XDisplay* display_;
  unsigned long root_;
  ScreenRect screen_;
  PutBacks<XArea> put_backs_;
  // Made at the first expose; none where the server has no SHAPE.
  unsigned long window_ = 0;
  bool shape_ = false;
};

}  // namespace platform::x11
