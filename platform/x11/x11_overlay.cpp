#include "platform/x11/x11_overlay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "platform/common/geometry.h"
#include "platform/common/pixels.h"
#include "platform/overlay/host.h"
#include "platform/posix/clock.h"
#include "platform/x11/tuning.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_window_props.h"

namespace platform::x11 {

namespace {

std::int64_t Now() { return MonotonicMicros(); }

void SleepMicros(std::int64_t micros) {
  if (micros > 0) SleepUntil(Now() + micros);
}

Atom SelectionAtom(Display* d, int screen) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  return XInternAtom(d, name.c_str(), False);
}

bool ArgbVisual(Display* d, int screen, XVisualInfo* info) {
  return XMatchVisualInfo(d, screen, 32, TrueColor, info) && info->red_mask == 0xFF0000 &&
         info->green_mask == 0xFF00 && info->blue_mask == 0xFF;
}

// What an overlay window tells the window manager and the compositor: a notification above
// the others, off the taskbar and the pager, with no shadow, and never unredirected (it must
// be blended to be seen through; picom and its forebears read the shadow's property).
void MarkAsOverlay(Display* d, Window window) {
  XStoreName(d, window, "zaz");
  MarkAsZaz(d, window);
  SetAtoms(d, window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
  SetAtoms(d, window, "_NET_WM_STATE",
           {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
  SetCardinal(d, window, "_COMPTON_SHADOW", 0);
  SetCardinal(d, window, "_NET_WM_BYPASS_COMPOSITOR", 2);
}

// An override-redirect ARGB window over the root with its own colormap, no border, clicks
// through it (unless it is to take the pointer), marked as an overlay.
Window ArgbWindow(Display* d, int screen, const XVisualInfo& info, int x, int y, int w, int h,
                  unsigned long background, Colormap colormap, bool takes_pointer = false) {
  const Window root = RootWindow(d, screen);
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.colormap = colormap;
  set.border_pixel = 0;
  set.background_pixel = background;
  set.save_under = False;
  const Window window = XCreateWindow(
      d, root, x, y, unsigned(w), unsigned(h), 0, 32, InputOutput, info.visual,
      CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWSaveUnder, &set);
  if (takes_pointer)
    XSelectInput(d, window, EnterWindowMask | LeaveWindowMask | PointerMotionMask);
  else
    XShapeCombineRectangles(d, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

  MarkAsOverlay(d, window);
  return window;
}

// The root's pixel at (x, y) as 0x00RRGGBB.
Pixel RootPixel(Display* d, Window root, int x, int y) {
  ExpectedErrors unreadable(d, {BadMatch});
  XImage* image = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  const Pixel out = ScaleChannel(p, image->red_mask) << 16 |
                    ScaleChannel(p, image->green_mask) << 8 | ScaleChannel(p, image->blue_mask);
  XDestroyImage(image);
  return out;
}

bool Near(Pixel a, Pixel b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace

bool CompositorBlends(Display* d, int screen) {
  if (XGetSelectionOwner(d, SelectionAtom(d, screen)) == None) return false;
  const auto probe = BlendProbe::Start(d, screen, kProbeUs);
  if (!probe) return false;
  for (;;) {
    const BlendProbe::Seen seen = probe->Look();
    if (seen != BlendProbe::Seen::kNotYet) return seen == BlendProbe::Seen::kBlends;
    SleepMicros(kProbeNapUs);
  }
}

RedirectWitness::RedirectWitness(Display* d, int screen) : display_(d) {
  int event = 0, error = 0;
  if (!XCompositeQueryExtension(d, &event, &error)) return;
  // Off the screen: redirected with every other while a compositor redirects the root's
  // children.
  XSetWindowAttributes set{};
  set.override_redirect = True;
  window_ = XCreateWindow(d, RootWindow(d, screen), -2, -2, 1, 1, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect, &set);
  XMapWindow(d, window_);
}

RedirectWitness::~RedirectWitness() {
  if (!window_) return;
  XDestroyWindow(display_, window_);
  XSync(display_, False);
}

bool RedirectWitness::Redirected() {
  if (!window_) return false;
  ExpectedErrors unredirected(display_, {BadMatch});
  const Pixmap pixmap = XCompositeNameWindowPixmap(display_, window_);
  XSync(display_, False);
  if (unredirected.Came()) return false;
  XFreePixmap(display_, pixmap);
  return true;
}

void WaitForTheCompositorToLetGo(Display* d, int screen) {
  RedirectWitness witness(d, screen);
  const std::int64_t until = Now() + kLetGoUs;
  while (witness.Redirected() && Now() < until) SleepMicros(kProbeNapUs);
}

// --- the probe

BlendProbe::BlendProbe(Display* d, int screen) : display_(d), screen_(screen) {}

namespace {

// The probe's pixel: the root's own pixel P at its place, at half alpha, over an opaque
// pixel U of the probe's own. Shown raw (a compositor that does not blend, or one not yet
// redirecting) it is P itself, so nothing shows; blended it is P + U / 2, which differs
// from P in each channel where U is bright, and U is bright where P is dark enough to show
// it unclipped. A place is taken where some channel is, in the top row from its right end,
// which the saucer's play area never reaches on a screen wider than it.
struct ProbePlace {
  int x = 0;
  Pixel desktop = 0, under = 0;
};
constexpr int kProbeDark = 0x70;  // a channel at most this dark shows U / 2 unclipped
constexpr std::uint32_t kProbeAlpha = 0x80;

Pixel UnderFor(Pixel desktop) {
  Pixel under = 0;
  for (int shift = 0; shift < 24; shift += 8)
    if (int((desktop >> shift) & 0xFF) <= kProbeDark) under |= Pixel{0xFF} << shift;
  return under;
}

ProbePlace FindProbePlace(Display* d, int screen) {
  const Window root = RootWindow(d, screen);
  const int width = DisplayWidth(d, screen);
  const int look = std::min(width, kProbeSearchPixels);
  ProbePlace place{width - 1, 0, 0};
  ExpectedErrors unreadable(d, {BadMatch});
  XImage* image = XGetImage(d, root, width - look, 0, unsigned(look), 1, AllPlanes, ZPixmap);
  if (!image) return place;
  for (int i = look - 1; i >= 0; --i) {
    const unsigned long p = XGetPixel(image, i, 0);
    const Pixel rgb = ScaleChannel(p, image->red_mask) << 16 |
                      ScaleChannel(p, image->green_mask) << 8 | ScaleChannel(p, image->blue_mask);
    if (UnderFor(rgb) != 0) {
      place = ProbePlace{width - look + i, rgb, UnderFor(rgb)};
      break;
    }
  }
  XDestroyImage(image);
  return place;
}

}  // namespace

std::unique_ptr<BlendProbe> BlendProbe::Start(Display* d, int screen, std::int64_t give_up_micros) {
  XVisualInfo info{};
  if (!ArgbVisual(d, screen, &info)) return nullptr;
  std::unique_ptr<BlendProbe> p(new BlendProbe(d, screen));
  const ProbePlace place = FindProbePlace(d, screen);
  p->x_ = place.x;
  // Where no pixel there is dark enough (a white top row), white under dark red: it shows
  // raw, for as long as the probe looks.
  const bool hidden = place.under != 0;
  p->under_colour_ = hidden ? place.under : 0xFFFFFF;
  p->probe_colour_ = hidden ? place.desktop : 0x800000;
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.background_pixel = p->under_colour_;
  p->under_ = XCreateWindow(d, RootWindow(d, screen), p->x_, 0, 1, 1, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
  p->colormap_ = XCreateColormap(d, RootWindow(d, screen), info.visual, AllocNone);
  p->probe_ = ArgbWindow(d, screen, info, p->x_, 0, 1, 1, kProbeAlpha << 24 | p->probe_colour_,
                         p->colormap_);
  XMapRaised(d, p->under_);
  XMapRaised(d, p->probe_);
  XSync(d, False);
  p->started_ = Now();
  p->give_up_ = give_up_micros;
  return p;
}

BlendProbe::~BlendProbe() {
  XDestroyWindow(display_, probe_);
  XDestroyWindow(display_, under_);
  XFreeColormap(display_, colormap_);
  XFlush(display_);
}

std::int64_t BlendProbe::Elapsed() const { return Now() - started_; }

BlendProbe::Seen BlendProbe::Look() {
  // A compositor just started may show the probe raw for a moment, before it redirects
  // the windows: only the blended value decides. Blended, each channel is the probe's own
  // plus what its alpha lets through of the pixel under it.
  Pixel blended = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t over = (probe_colour_ >> shift) & 0xFF,
                        under = (under_colour_ >> shift) & 0xFF;
    blended |= std::min<std::uint32_t>(0xFF, over + (under * (0xFF - kProbeAlpha) + 127) / 0xFF)
               << shift;
  }
  if (Near(RootPixel(display_, RootWindow(display_, screen_), x_, 0), blended, 6))
    return Seen::kBlends;
  return Elapsed() >= give_up_ ? Seen::kNever : Seen::kNotYet;
}

// --- the watch

CompositorWatch::CompositorWatch(Display* d, int screen) : display_(d) {
  int error_base = 0;
  if (!XFixesQueryExtension(d, &event_base_, &error_base)) {
    event_base_ = -1;
    return;
  }
  XFixesSelectSelectionInput(d, RootWindow(d, screen), SelectionAtom(d, screen),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  owned_ = XGetSelectionOwner(d, SelectionAtom(d, screen)) != None;
}

bool CompositorWatch::Note(const XEvent& event) {
  if (event_base_ < 0 || event.type != event_base_ + XFixesSelectionNotify) return false;
  // A destroyed owner window or a closed owner client leaves the selection without one.
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  owned_ = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
  changed_ = true;
  return true;
}

bool CompositorWatch::TakeChange(bool read) {
  // Only what has already come: no request, no wait, and the queue searched only where
  // there is something in it.
  if (event_base_ >= 0 && XEventsQueued(display_, read ? QueuedAfterReading : QueuedAlready) > 0) {
    XEvent event;
    while (XCheckTypedEvent(display_, event_base_ + XFixesSelectionNotify, &event)) Note(event);
  }
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

// --- the overlay's windows

OverlayWindow::OverlayWindow(Display* d, int width, int height, Transfer* transfer)
    : display_(d), overlay_(width, height), transfer_(transfer), repaints_(kRepaintUs, Now) {}

std::unique_ptr<OverlayWindow> OverlayWindow::Create(Display* d, int screen, int width, int height,
                                                     Transfer* transfer, bool blind) {
  XVisualInfo info{};
  if (!ArgbVisual(d, screen, &info)) return nullptr;
  std::unique_ptr<OverlayWindow> o(new OverlayWindow(d, width, height, transfer));
  o->blind_ = blind;
  o->screen_ = screen;
  o->root_ = RootWindow(d, screen);
  o->colormap_ = XCreateColormap(d, o->root_, info.visual, AllocNone);
  o->visual_ = info.visual;
  // A GC for 32-bit drawables, made on a pixmap of that depth: no window may be there yet.
  const Pixmap pixmap = XCreatePixmap(d, o->root_, 1, 1, 32);
  o->gc_ = XCreateGC(d, pixmap, 0, nullptr);
  XFreePixmap(d, pixmap);
  const Visual* root_visual = DefaultVisual(d, screen);
  o->root_rgb_ = DefaultDepth(d, screen) >= 24 && root_visual->red_mask == 0xFF0000 &&
                 root_visual->green_mask == 0xFF00 && root_visual->blue_mask == 0xFF;
  // Blind, one pane over the whole screen.
  o->grid_ = blind ? overlay::TileGrid(width, height, std::max(width, 1), std::max(height, 1))
                   : overlay::TileGrid(width, height, kPane, kPane);
  o->panes_.assign(std::size_t(o->grid_.Count()), 0);
  if (blind) o->MakePane(0);
  XSync(d, False);
  return o;
}

OverlayWindow::~OverlayWindow() {
  // Xwayland keeps a window's surface, and its last picture, for a second after the window
  // goes where the compositor has no xwayland_shell (Weston): the blind pane is cleared and
  // given the time a compositor takes to show it, so that what stays for that second is
  // clear.
  if (blind_ && panes_[0]) {
    XClearWindow(display_, panes_[0]);
    XSync(display_, False);
    SleepMicros(kRepaintUs);
  }
  for (unsigned long w : panes_)
    if (w) XDestroyWindow(display_, w);
  if (gc_) XFreeGC(display_, static_cast<GC>(gc_));
  if (colormap_) XFreeColormap(display_, colormap_);
  XFlush(display_);
}

unsigned long OverlayWindow::MakePane(int i) {
  XVisualInfo info{};
  info.visual = static_cast<Visual*>(visual_);
  const ScreenRect r = grid_.Tile(i);
  // Clear until the first put: a fresh pane shows nothing of its own.
  const Window w =
      ArgbWindow(display_, screen_, info, r.left, r.top, int(std::max<std::int64_t>(r.Width(), 1)),
                 int(std::max<std::int64_t>(r.Height(), 1)), 0, colormap_, blind_);
  XMapRaised(display_, w);
  panes_[std::size_t(i)] = w;
  return w;
}

void OverlayWindow::CutHomeBox(CursorPoint home, int reach) {
  if (!blind_) return;
  XRectangle all{0, 0, (unsigned short)overlay_.Width(), (unsigned short)overlay_.Height()};
  XRectangle box{short(home.x - reach), short(home.y - reach), (unsigned short)(2 * reach + 1),
                 (unsigned short)(2 * reach + 1)};
  XShapeCombineRectangles(display_, panes_[0], ShapeInput, 0, 0, &all, 1, ShapeSet, Unsorted);
  XShapeCombineRectangles(display_, panes_[0], ShapeInput, 0, 0, &box, 1, ShapeSubtract, Unsorted);
  XFlush(display_);
}

void OverlayWindow::Raise() {
  for (unsigned long w : panes_)
    if (w) XRaiseWindow(display_, w);
  XFlush(display_);
}

void OverlayWindow::Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) {
  repaints_.Check(overlay_);
  overlay_.Compose(x, y, w, h, dst, stride);
}

void OverlayWindow::Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                         std::int64_t stride) {
  const ScreenRect screen[] = {{0, 0, overlay_.Width(), overlay_.Height()}};
  // Seeing, the root shows the composited picture.
  const overlay::Capture from_root = [this](const ScreenRect& on, Pixel* at, std::int64_t s) {
    transfer_->Read(on.left, on.top, int(on.Width()), int(on.Height()), at, s);
    return true;
  };
  overlay::ReadThrough(overlay_, x, y, w, h, dst, stride, screen,
                       blind_ ? overlay::Capture{} : from_root, &repaints_);
}

void OverlayWindow::Put(int i, const ScreenRect& r) {
  const ScreenRect pane = grid_.Tile(i);
  const Window window = panes_[std::size_t(i)];
  const int rw = int(r.Width()), rh = int(r.Height());
  // In bands, so that no request outgrows what the server takes (a pane's part is one).
  const std::int64_t most =
      std::min<std::int64_t>(kSegmentCapBytes, XMaxRequestSize(display_) * 4 - 64);
  ForBands(rh, RowsPerBand(most, std::int64_t{rw} * 4), [&](int top, int bh) {
    rows_.resize(std::size_t(rw) * std::size_t(bh));
    overlay_.CopyOut(ScreenRect{r.left, r.top + top, r.right, r.top + top + bh}, rows_.data(), rw);
    const int x = r.left - pane.left, y = r.top + top - pane.top;
    if (transfer_ && transfer_->PutArgb(window, x, y, rw, bh, rows_.data(), rw)) return true;
    XImage* image =
        XCreateImage(display_, static_cast<Visual*>(visual_), 32, ZPixmap, 0,
                     reinterpret_cast<char*>(rows_.data()), unsigned(rw), unsigned(bh), 32, rw * 4);
    if (!image) return false;
    // Our memory is host order; the image says so, and Xlib swaps where the server differs.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(display_, window, static_cast<GC>(gc_), image, 0, 0, x, y, unsigned(rw),
              unsigned(bh));
    image->data = nullptr;
    XDestroyImage(image);
    return true;
  });
}

void OverlayWindow::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  const ScreenRect r = overlay_.Write(x, y, w, h, src, stride);
  if (r.Empty()) return;
  grid_.ForTiles(r, [&](int i, const ScreenRect& part) {
    if (!panes_[std::size_t(i)]) {
      // All see-through where there is no window: nothing to show.
      if (!overlay_.AnyOpaque(part)) return;
      MakePane(i);
    } else if (!blind_ && !overlay_.AnyOpaque(grid_.Tile(i))) {
      // Nothing left to show here: the window goes, and the desktop shows.
      XDestroyWindow(display_, panes_[std::size_t(i)]);
      panes_[std::size_t(i)] = 0;
      return;
    }
    Put(i, part);
  });
  XFlush(display_);
  repaints_.Flushed();
  unsettled_ = unsettled_.Union(r);
}

bool OverlayWindow::ShowsOpaque(const ScreenRect& r) {
  if (!root_rgb_ || blind_) return true;
  ExpectedErrors unreadable(display_, {BadMatch});
  XImage* image = XGetImage(display_, root_, r.left, r.top, unsigned(r.Width()),
                            unsigned(r.Height()), AllPlanes, ZPixmap);
  if (!image) return true;
  bool shown = true;
  for (std::int32_t y = r.top; y < r.bottom && shown; ++y)
    for (std::int32_t x = r.left; x < r.right && shown; ++x) {
      const std::uint32_t p = overlay_.At(x, y);
      shown = p == 0 || (std::uint32_t(XGetPixel(image, x - r.left, y - r.top)) & 0xFFFFFFu) ==
                            (p & 0xFFFFFFu);
    }
  XDestroyImage(image);
  return shown;
}

void OverlayWindow::Settle() {
  XSync(display_, False);
  // The compositor repaints in its own time: look until it has.
  overlay::SettleUntilShown([this] { return unsettled_.Empty() || ShowsOpaque(unsettled_); }, Now,
                            [] { SleepMicros(overlay::kSettleNapUs); });
  unsettled_ = ScreenRect{};
  SleepMicros(repaints_.LeftUs());
  repaints_.Check(overlay_);
}

}  // namespace platform::x11
