#include "platform/x11/x11_expose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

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

}  // namespace platform::x11
