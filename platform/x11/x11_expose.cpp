#include "platform/x11/x11_expose.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xregion.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "platform/x11/x11_window_props.h"

namespace platform::x11 {

// --- areas

XArea::XArea() : region_(XCreateRegion()) {}

XArea XArea::Of(const ScreenRect& r) {
  XArea a;
  if (r.Empty()) return a;
  XRectangle rect{short(r.left), short(r.top), static_cast<unsigned short>(r.Width()),
                  static_cast<unsigned short>(r.Height())};
  XUnionRectWithRegion(&rect, a.region_, a.region_);
  return a;
}

XArea::XArea(const XArea& o) : XArea() { XUnionRegion(o.region_, region_, region_); }

XArea& XArea::operator=(const XArea& o) {
  if (this == &o) return *this;
  Region copy = XCreateRegion();
  XUnionRegion(o.region_, copy, copy);
  XDestroyRegion(region_);
  region_ = copy;
  return *this;
}

XArea::~XArea() { XDestroyRegion(region_); }

void XArea::Add(const XArea& a) { XUnionRegion(region_, a.region_, region_); }

void XArea::Take(const XArea& a) { XSubtractRegion(region_, a.region_, region_); }

XArea XArea::Within(const ScreenRect& r) const {
  XArea in = Of(r);
  XIntersectRegion(in.region_, region_, in.region_);
  return in;
}

bool XArea::Empty() const { return XEmptyRegion(region_); }

ScreenRect XArea::Bounds() const {
  if (Empty()) return ScreenRect{};
  XRectangle box{};
  XClipBox(region_, &box);
  return ScreenRect{box.x, box.y, box.x + box.width, box.y + box.height};
}

// --- the root path

LiveRoot::LiveRoot(Display* display, unsigned long root, int width, int height)
    : display_(display), root_(root), screen_{0, 0, width, height} {
  int event = 0, error = 0;
  shape_ = XShapeQueryExtension(display_, &event, &error);
}

LiveRoot::~LiveRoot() {
  if (window_) XDestroyWindow(display_, window_);
}

void LiveRoot::Read(std::int32_t x, std::int32_t y, int w, int h, const Pixel* dst,
                    std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  put_backs_.Read(x, y, w, h, dst, stride, screen_.Clip(x, y, w, h));
}

void LiveRoot::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                     std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  const XArea repaint = put_backs_.Write(x, y, w, h, src, stride, screen_.Clip(x, y, w, h));
  if (!repaint.Empty()) Repaint(repaint);
}

void LiveRoot::Forget() { put_backs_ = PutBacks<XArea>{}; }

void LiveRoot::TakeRead(const ScreenRect& box, const Pixel* px, const XArea& own) {
  if (box.Empty()) return;
  put_backs_.Mark(own);
  // The marks as they stand, own among them, are the marks at this read.
  put_backs_.Read(box.left, box.top, int(box.Width()), int(box.Height()), px, box.Width(), box);
}

void LiveRoot::SeenAgain(const ScreenRect& box, const Pixel* px) {
  if (box.Empty()) return;
  put_backs_.SeenAgain(box.left, box.top, int(box.Width()), int(box.Height()), px, box.Width());
}

void LiveRoot::Repaint(const XArea& area) {
  if (!shape_ || area.Empty()) return;
  if (!window_) {
    XSetWindowAttributes set{};
    // No background: mapped, it shows what was there and draws nothing; no window manager
    // frames it.
    set.override_redirect = True;
    set.background_pixmap = None;
    window_ = XCreateWindow(display_, root_, 0, 0, unsigned(screen_.Width()),
                            unsigned(screen_.Height()), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixmap, &set);
    MarkAsZaz(display_, window_);
    // It takes no pointer: the windows beneath see no crossing while it is up.
    XShapeCombineRectangles(display_, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
  XShapeCombineRegion(display_, window_, ShapeBounding, 0, 0, area.region(), ShapeSet);
  // Unmapped again at once: the server paints the backgrounds of what it uncovers and sends
  // those windows Expose for it, the root's included.
  XMapRaised(display_, window_);
  XUnmapWindow(display_, window_);
  XFlush(display_);
}

namespace {

// The windows under `parent` (at px, py on the screen) that r meets, cleared there; then
// theirs. One round trip for each level: the questions about its windows go out together.
// The rectangles of `part` outside `keep`.
template <typename Each>
void EachOutside(const ScreenRect& part, const XArea& keep, Each each) {
  XArea left = XArea::Of(part);
  left.Take(keep);
  const REGION* r = left.region();
  for (long i = 0; i < r->numRects; ++i)
    each(ScreenRect{r->rects[i].x1, r->rects[i].y1, r->rects[i].x2, r->rects[i].y2});
}

void ClearEach(xcb_connection_t* c, xcb_window_t parent, int px, int py, const ScreenRect& r,
               const XArea& keep) {
  xcb_generic_error_t* error = nullptr;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), &error);
  std::free(error);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
  std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    attributes[std::size_t(i)] = xcb_get_window_attributes(c, children[i]);
    geometry[std::size_t(i)] = xcb_get_geometry(c, children[i]);
  }
  for (int i = 0; i < count; ++i) {
    // A window gone meanwhile answers with an error, taken here and dropped.
    xcb_generic_error_t *gone = nullptr, *gone_too = nullptr;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], &gone);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometry[std::size_t(i)], &gone_too);
    std::free(gone);
    std::free(gone_too);
    if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      const int x = px + g->x + g->border_width, y = py + g->y + g->border_width;
      const ScreenRect part = r.Clip(x, y, g->width, g->height);
      if (!part.Empty()) {
        // Unchecked: a window gone before it is cleared is the caller's expected BadWindow.
        EachOutside(part, keep, [&](const ScreenRect& b) {
          xcb_clear_area(c, 1, children[i], std::int16_t(b.left - x), std::int16_t(b.top - y),
                         std::uint16_t(b.Width()), std::uint16_t(b.Height()));
        });
        ClearEach(c, children[i], x, y, part, keep);
      }
    }
    std::free(a);
    std::free(g);
  }
  std::free(tree);
}

}  // namespace

void LiveRoot::RepaintEach(const ScreenRect& r) {
  const ScreenRect on = screen_.Clip(r.left, r.top, int(r.Width()), int(r.Height()));
  if (on.Empty()) return;
  // The program's marks there (the banner) stay: what a window holds of them is left to it.
  const XArea keep = put_backs_.Kept();
  XArea area = XArea::Of(on);
  area.Take(keep);
  if (area.Empty()) return;
  // Xlib's requests go first, so that the walk sees the windows as they are after them.
  XFlush(display_);
  ClearEach(XGetXCBConnection(display_), xcb_window_t(root_), 0, 0, on, keep);
  Repaint(area);
}

}  // namespace platform::x11
