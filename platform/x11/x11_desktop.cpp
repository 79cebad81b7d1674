#include "platform/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/common/geometry.h"
#include "platform/posix/clock.h"
#include "platform/posix/poll.h"
#include "platform/x11/tuning.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_window_props.h"

namespace platform::x11 {

namespace {

// Marks in a left sight: no pixel the program writes, masked to its colour, equals them.
constexpr Pixel kColourBits = 0xFFFFFFu;
constexpr Pixel kOpaqueMark = 0xFF000000u;

// The display is gone and nothing can be put back on it: end quietly.
int ConnectionLost(Display*) { _exit(0); }

// Xwayland names itself by its extension; its root is shown nowhere.
bool Xwayland(Display* d) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(d, "XWAYLAND", &opcode, &event, &error);
}

// False where the server refuses to read the root (Xwayland under a compositor that
// shows the windows itself): there is nothing of the screen to see.
bool RootReadable(Display* d, Window root) {
  ExpectedErrors unreadable(d, {BadMatch});
  XImage* image = XGetImage(d, root, 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (image) XDestroyImage(image);
  return image && !unreadable.Came();
}

// Xft.dpi from the resource database, as desktop toolkits read it; 96 where it is not set.
int ResourceDpi(Display* d) {
  const char* resources = XResourceManagerString(d);
  if (!resources) return 96;
  const char* at = std::strstr(resources, "Xft.dpi:");
  if (!at) return 96;
  const double dpi = std::strtod(at + std::strlen("Xft.dpi:"), nullptr);
  return dpi >= 24 && dpi <= 960 ? int(dpi + 0.5) : 96;
}

// Where `marks` (over `box`, row by row) is not zero, as rows from the first such pixel to the
// last, rows alike taken together.
XArea MarkedRows(const ScreenRect& box, const std::vector<Pixel>& marks) {
  XArea area = XArea::Of(ScreenRect{});
  const std::int64_t w = box.Width();
  ScreenRect run{};
  for (std::int64_t r = 0; r < box.Height(); ++r) {
    const Pixel* row = marks.data() + r * w;
    const Pixel* first = std::find_if(row, row + w, [](Pixel p) { return p != 0; });
    ScreenRect span{};
    if (first != row + w) {
      const std::int64_t last =
          std::find_if(std::make_reverse_iterator(row + w), std::make_reverse_iterator(row),
                       [](Pixel p) { return p != 0; })
              .base() -
          row;
      span = ScreenRect{std::int32_t(box.left + (first - row)), std::int32_t(box.top + r),
                        std::int32_t(box.left + last), std::int32_t(box.top + r + 1)};
    }
    if (!run.Empty() && !span.Empty() && span.left == run.left && span.right == run.right) {
      run.bottom = span.bottom;
      continue;
    }
    if (!run.Empty()) area.Add(XArea::Of(run));
    run = span;
  }
  if (!run.Empty()) area.Add(XArea::Of(run));
  return area;
}

// The part `on` of the rectangle at (x, y) that `src` holds (row stride in pixels), row by
// row into `out`.
void CopyPart(const ScreenRect& on, std::int32_t x, std::int32_t y, const Pixel* src,
              std::int64_t stride, std::vector<Pixel>* out) {
  out->resize(std::size_t(on.Width() * on.Height()));
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy)
    std::copy_n(src + (std::int64_t{sy} - y) * stride + (std::int64_t{on.left} - x), on.Width(),
                out->data() + std::size_t(sy - on.top) * std::size_t(on.Width()));
}

}  // namespace

std::unique_ptr<Desktop> Desktop::Open(const std::string& display_name, const Options& options,
                                       std::string* error) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) {
    *error = "cannot open display \"" + display_name + "\"";
    return nullptr;
  }
  HandleErrors();
  XSetIOErrorHandler(ConnectionLost);
  std::unique_ptr<Desktop> desk = OnDisplay(display, display_name, options, error);
  if (!desk) return nullptr;
  desk->MakeApplicationWindow();
  if (!desk->TakeScreen(display_name, options, error)) {
    desk->Close();
    return nullptr;
  }
  Signals::Install();
  return desk;
}

std::unique_ptr<Desktop> Desktop::OnDisplay(Display* display, const std::string& display_name,
                                            const Options& options, std::string* error) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  PixelFormat format;
  std::string why;
  if (!PixelFormat::FromVisual(attributes.visual, attributes.depth, &format, &why)) {
    *error = "display \"" + display_name + "\" has " + why;
    XCloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<Desktop> desk(new Desktop);
  desk->display_ = display;
  desk->root_ = root;
  desk->width_ = attributes.width;
  desk->height_ = attributes.height;
  desk->dpi_ = ResourceDpi(display);
  desk->transfer_ = std::make_unique<Transfer>(display, root, attributes.visual, format,
                                               desk->width_, desk->height_, options.shared_memory);
  desk->screen_ = screen;
  desk->wm_protocols_ = Intern(display, "WM_PROTOCOLS");
  desk->wm_delete_window_ = Intern(display, "WM_DELETE_WINDOW");
  return desk;
}

// The application's own top-level window: never mapped, the leader of the group, and the one
// wander mode turns into a tool window.
void Desktop::MakeApplicationWindow() {
  XSetWindowAttributes set{};
  set.override_redirect = False;
  app_window_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &set);
  SetTopLevelProperties(app_window_, "zaz");
  XFlush(display_);
}

bool Desktop::TakeScreen(const std::string& display_name, const Options& options,
                         std::string* error) {
  if (RootReadable(display_, root_)) {
    live_root_ = std::make_unique<LiveRoot>(display_, root_, width_, height_);
    if (options.overlay) {
      watch_ = std::make_unique<CompositorWatch>(display_, screen_);
      ChoosePath();
    }
    return true;
  }
  // Blind: the overlay is the one way onto the screen, for the whole run.
  overlay_ = OverlayWindow::Create(display_, screen_, width_, height_, transfer_.get(),
                                   /*blind=*/true);
  if (!overlay_) {
    *error = "display \"" + display_name + "\"" +
             (Xwayland(display_) ? " is Xwayland, whose screen" : ", whose screen") +
             " cannot be read and which has no 32-bit visual for a see-through window "
             "either, so zaz cannot draw over its windows";
    return false;
  }
  TakeHome();
  return true;
}

Desktop::~Desktop() { Close(); }

void Desktop::Close() {
  if (!display_) return;
  probe_.reset();
  witness_.reset();
  overlay_.reset();
  watch_.reset();
  live_root_.reset();
  for (unsigned long w : main_windows_) XDestroyWindow(display_, w);
  main_windows_.clear();
  if (app_window_) XDestroyWindow(display_, app_window_);
  app_window_ = 0;
  transfer_->Release();
  XCloseDisplay(display_);
  display_ = nullptr;
}

void Desktop::SetTopLevelProperties(unsigned long window, const std::string& caption) {
  XStoreName(display_, window, caption.c_str());
  const Atom utf8 = Intern(display_, "UTF8_STRING");
  XChangeProperty(display_, window, Intern(display_, "_NET_WM_NAME"), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption.data()), int(caption.size()));
  MarkAsZaz(display_, window);
  XWMHints hints{};
  hints.flags = WindowGroupHint;
  hints.window_group = app_window_ ? app_window_ : window;
  XSetWMHints(display_, window, &hints);
  const Window leader = app_window_ ? app_window_ : window;
  XChangeProperty(display_, window, Intern(display_, "WM_CLIENT_LEADER"), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&leader), 1);
  Atom protocols[] = {wm_delete_window_};
  XSetWMProtocols(display_, window, protocols, 1);
}

// --- the screen

void Desktop::ChoosePath() {
  const bool blends = CompositorBlends(display_, screen_);
  if (blends && !overlay_) {
    overlay_ = OverlayWindow::Create(display_, screen_, width_, height_, transfer_.get());
  } else if (!blends) {
    LeaveOverlay();
    // A compositor that holds the selection but does not blend yet may still be starting:
    // the steps look again for a while, as after a change of owner.
    if (watch_ && watch_->Owned()) probe_ = BlendProbe::Start(display_, screen_, kRecheckUs);
  }
}

void Desktop::FollowCompositor() {
  // Where the step's wait saw the connection quiet to its end, nothing new can be there.
  const bool read = !connection_read_;
  connection_read_ = false;
  if (!watch_) return;
  if (watch_->TakeChange(read)) {
    probe_.reset();
    // No compositor: an overlay left mapped would show unblended, black.
    if (!watch_->Owned()) {
      LeaveOverlay();
      // Gone before it was seen to redirect: it may have, and given the windows their
      // pictures back.
      if (witness_) {
        witness_.reset();
        WaitForTheCompositorToLetGo(display_, screen_);
        RepaintRedirected();
      }
    } else {
      // The root is the compositor's to show now: what it reads there is no window's own.
      watch_until_ = 0;
      probe_ = BlendProbe::Start(display_, screen_, kRecheckUs);
      snapshot_rect_ = drawn_rect_;
      witness_ = std::make_unique<RedirectWitness>(display_, screen_);
    }
  }
  // Once the windows are redirected, what the root path draws goes into them no more.
  if (witness_ && witness_->Redirected()) {
    witness_.reset();
    RepaintRedirected();
  }
  if (!probe_) return;
  switch (probe_->Look()) {
    case BlendProbe::Seen::kBlends:
      probe_.reset();
      if (!overlay_) TakeOverlay();
      break;
    case BlendProbe::Seen::kNotYet:
      if (overlay_ && probe_->Elapsed() >= kUnblendedUs) LeaveOverlay();
      break;
    case BlendProbe::Seen::kNever:
      probe_.reset();
      LeaveOverlay();
      // One that holds the selection and has not redirected the windows by now: the steps
      // look no more.
      witness_.reset();
      break;
  }
}

void Desktop::TakeOverlay() {
  overlay_ = OverlayWindow::Create(display_, screen_, width_, height_, transfer_.get());
  if (!overlay_) return;
  witness_.reset();
  RepaintRedirected();
  left_sight_.clear();
  root_sight_.clear();
  // The box the program holds is the desktop as the old path showed it: taken as seen, it
  // turns transparent when it is put back, and so does the saucer's white filled from it,
  // however the composited screen differs from the root (shadows) or whatever of the old
  // path it shows yet.
  if (!read_rect_.Empty()) {
    scratch_ = last_read_;
    overlay_->Compose(read_rect_.left, read_rect_.top, int(read_rect_.Width()),
                      int(read_rect_.Height()), scratch_.data(), read_rect_.Width());
  }
  RedrawTexts();
  // The box's own marks on the new path: the banner where it meets the box.
  TakeBoxMarks();
}

void Desktop::TakeBoxMarks() {
  const auto n = std::size_t(read_rect_.Width() * read_rect_.Height());
  if (!overlay_ || n == 0) return box_marks_.clear();
  box_marks_.resize(n);
  overlay_->Rule().CopyOut(read_rect_, box_marks_.data(), read_rect_.Width());
}

void Desktop::RepaintRedirected() {
  const ScreenRect r = snapshot_rect_.Union(drawn_rect_);
  snapshot_rect_ = ScreenRect{};
  if (r.Empty() || !live_root_) return;
  ExpectedErrors gone(display_, {BadWindow, BadMatch});
  live_root_->RepaintEach(r);
  XSync(display_, False);
}

void Desktop::LeaveOverlay() {
  if (!overlay_) return;
  // The box the program holds was read through the overlay: the composited screen, which
  // the root does not show (shadows). Where it is put back as the overlay saw the desktop,
  // the root's own pixels go there instead, read once the overlay's windows have gone. What
  // the overlay showed of its own is told by the box's marks, as they were when the box was
  // read: the saucer drawn over the box since then hides desktop that the box holds.
  const auto n = std::size_t(read_rect_.Width() * read_rect_.Height());
  const bool held = !read_rect_.Empty() && last_read_.size() == n;
  XArea own = XArea::Of(ScreenRect{});
  if (held && box_marks_.size() == n) {
    left_sight_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      left_sight_[i] = box_marks_[i] != 0 ? kOpaqueMark : last_read_[i] & kColourBits;
    own = MarkedRows(read_rect_, box_marks_);
  }
  box_marks_.clear();
  overlay_.reset();
  // One that still holds the selection (it does not blend) keeps the windows redirected.
  if (watch_ && !watch_->Owned()) WaitForTheCompositorToLetGo(display_, screen_);
  if (!left_sight_.empty()) {
    root_sight_.resize(left_sight_.size());
    transfer_->Read(read_rect_.left, read_rect_.top, int(read_rect_.Width()),
                    int(read_rect_.Height()), root_sight_.data(), read_rect_.Width());
  }
  // What the root path wrote before the overlay was taken has gone from the screen: left as
  // its marks, it would be kept from every repaint from now on, the windows' stale pictures
  // with it once a compositor redirects them.
  if (live_root_) live_root_->Forget();
  RedrawTexts();
  next_look_ = NowMicros() + kLeftLookUs;
  watch_until_ = NowMicros() + kLeftWatchUs;
  drawn_since_look_ = ScreenRect{};
  // The box the program holds goes back onto the root as WriteRoot makes it: a put-back, and
  // the windows under it repaint.
  if (!live_root_ || !held) return;
  BoxOnRoot();
  live_root_->TakeRead(read_rect_, scratch_.data(), own);
}

void Desktop::BoxOnRoot() {
  scratch_.resize(last_read_.size());
  for (std::size_t i = 0; i < last_read_.size(); ++i) scratch_[i] = OnRoot(last_read_[i], i);
}

Pixel Desktop::OnRoot(Pixel p, std::size_t at) const {
  if (left_sight_.empty()) return p;
  return p == kLiveDesktop || (p & kColourBits) == left_sight_[at] ? root_sight_[at] : p;
}

void Desktop::RedrawTexts() {
  redrawing_ = true;
  for (DrawnText& t : texts_) {
    drawing_ = &t;
    Port::DrawText(t.x, t.y, t.text, t.font);
  }
  drawing_ = nullptr;
  redrawing_ = false;
}

void Desktop::WatchAfterLeaving() {
  if (overlay_) return;
  const std::int64_t now = NowMicros();
  if (now >= watch_until_ || now < next_look_) return;
  next_look_ = now + kLeftLookUs;
  LookAtRootSight();
  LookAtTexts();
}

void Desktop::LookAtRootSight() {
  const ScreenRect drawn = drawn_since_look_;
  drawn_since_look_ = ScreenRect{};
  if (left_sight_.empty() || !live_root_) return;
  scratch_.resize(root_sight_.size());
  transfer_->Read(read_rect_.left, read_rect_.top, int(read_rect_.Width()),
                  int(read_rect_.Height()), scratch_.data(), read_rect_.Width());
  const ScreenRect cell = read_rect_.Clip(last_write_);
  std::size_t i = 0;
  bool changed = false;
  for (std::int32_t y = read_rect_.top; y < read_rect_.bottom; ++y)
    for (std::int32_t x = read_rect_.left; x < read_rect_.right; ++x, ++i)
      if (left_sight_[i] != kOpaqueMark &&
          !(x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom) &&
          root_sight_[i] != scratch_[i]) {
        root_sight_[i] = scratch_[i];
        changed = true;
      }
  // The leg's put-back now goes on as the windows show themselves: still a put-back. Were it
  // taken for the program's own drawing, the whole box would stay out of every repaint from
  // then on, and a compositor that redirects the windows would keep the saucer the root path
  // left in them.
  if (changed && last_read_.size() == root_sight_.size()) {
    BoxOnRoot();
    live_root_->SeenAgain(read_rect_, scratch_.data());
  }
  // Where the leg drew from a sight taken before the windows had painted themselves again.
  XArea trail = XArea::Of(drawn.Clip(read_rect_));
  trail.Take(XArea::Of(cell));
  trail.Take(live_root_->put_backs().Kept());
  for (const DrawnText& t : texts_) trail.Take(XArea::Of(t.shown));
  live_root_->Repaint(trail);
}

void Desktop::LookAtTexts() {
  bool lost = false;
  for (const DrawnText& t : texts_) {
    const ScreenRect& r = t.shown;
    // Where the saucer is over it, its pixels there are the saucer's.
    if (r.Empty() || !r.Clip(last_write_).Empty()) continue;
    scratch_.resize(t.pixels.size());
    transfer_->Read(r.left, r.top, int(r.Width()), int(r.Height()), scratch_.data(), r.Width());
    // Its pixels in the font's own colour (the strokes' insides), as they went on.
    int strokes = 0, kept = 0;
    for (std::size_t i = 0; i < t.pixels.size(); ++i) {
      if ((t.pixels[i] & kColourBits) != (t.font.colour & kColourBits)) continue;
      ++strokes;
      kept += (scratch_[i] & kColourBits) == (t.font.colour & kColourBits);
    }
    lost |= kept < strokes;
  }
  if (lost) RedrawTexts();
}

void Desktop::KeepUnder(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                        std::int64_t stride) {
  if (!drawing_) return;
  CopyPart(ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h), x, y, src, stride, &drawing_->under);
}

void Desktop::TakeOldTextOff(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                             std::int64_t stride) const {
  if (!drawing_ || !drawing_->on_root || drawing_->under.size() != drawing_->pixels.size()) return;
  const ScreenRect& r = drawing_->shown;
  const ScreenRect on = r.Clip(x, y, w, h);
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy)
    for (std::int32_t sx = on.left; sx < on.right; ++sx) {
      Pixel& p = dst[(std::int64_t{sy} - y) * stride + (sx - x)];
      const std::size_t at =
          std::size_t(sy - r.top) * std::size_t(r.Width()) + std::size_t(sx - r.left);
      if ((p & kColourBits) == (drawing_->pixels[at] & kColourBits)) p = drawing_->under[at];
    }
}

void Desktop::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                       const FontRequest& font) {
  texts_.push_back(DrawnText{x, y, text, font, ScreenRect{}, {}, {}, false});
  drawing_ = &texts_.back();
  Port::DrawText(x, y, text, font);
  drawing_ = nullptr;
}

void Desktop::WriteRoot(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                        std::int64_t stride) {
  const ScreenRect on = read_rect_.Clip(x, y, w, h);
  const ScreenRect drawn = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  drawn_rect_ = drawn_rect_.Union(drawn);
  drawn_since_look_ = drawn_since_look_.Union(drawn);
  if (witness_) snapshot_rect_ = snapshot_rect_.Union(drawn);
  if (left_sight_.empty() || on.Empty()) return WriteOnRoot(x, y, w, h, src, stride);
  scratch_.resize(std::size_t(w) * std::size_t(h));
  for (int r = 0; r < h; ++r)
    std::copy_n(src + std::int64_t{r} * stride, w, scratch_.data() + std::size_t(r) * w);
  const std::int64_t across = read_rect_.Width();
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    Pixel* row = scratch_.data() + std::size_t(sy - y) * std::size_t(w) + std::size_t(on.left - x);
    const std::size_t at = std::size_t(sy - read_rect_.top) * std::size_t(across) +
                           std::size_t(on.left - read_rect_.left);
    for (std::int64_t i = 0; i < on.Width(); ++i) row[i] = OnRoot(row[i], at + std::size_t(i));
  }
  WriteOnRoot(x, y, w, h, scratch_.data(), w);
}

void Desktop::WriteOnRoot(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  transfer_->Write(x, y, w, h, src, stride);
  // A box put back on the root: the windows under it show themselves as they are now.
  if (live_root_) live_root_->Write(x, y, w, h, src, stride);
}

void Desktop::BetweenLegs() {
  if (overlay_) overlay_->Raise();
  drawn_rect_ = ScreenRect{};
  // The box read on the overlay has been put back.
  left_sight_.clear();
  root_sight_.clear();
}

void Desktop::ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                         std::int64_t stride) {
  if (redrawing_) {
    // What was seen outside this read is kept: the leg in flight puts its box back later.
    transfer_->Read(x, y, w, h, dst, stride);
    if (overlay_) TakeOldTextOff(x, y, w, h, dst, stride);
    if (overlay_) overlay_->Compose(x, y, w, h, dst, stride);
    KeepUnder(x, y, w, h, dst, stride);
    return;
  }
  FollowCompositor();
  WatchAfterLeaving();
  if (wrote_since_read_) {
    wrote_since_read_ = false;
    BetweenLegs();
  }
  if (overlay_)
    overlay_->Read(x, y, w, h, dst, stride);
  else
    transfer_->Read(x, y, w, h, dst, stride);
  if (!overlay_ && live_root_) live_root_->Read(x, y, w, h, dst, stride);
  KeepUnder(x, y, w, h, dst, stride);
  // Only while a change of path can come.
  if (!watch_) return;
  read_rect_ = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  CopyPart(read_rect_, x, y, dst, stride, &last_read_);
  TakeBoxMarks();
}

void Desktop::WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  if (drawing_) {
    drawing_->on_root = !overlay_;
    drawing_->shown = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
    CopyPart(drawing_->shown, x, y, src, stride, &drawing_->pixels);
  } else {
    last_write_ = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  }
  if (!redrawing_) {
    FollowCompositor();
    WatchAfterLeaving();
    wrote_since_read_ = true;
  }
  if (overlay_)
    overlay_->Write(x, y, w, h, src, stride);
  else if (redrawing_)
    WriteOnRoot(x, y, w, h, src, stride);
  else
    WriteRoot(x, y, w, h, src, stride);
}

// A round trip: the server has drawn every request before it answers; the overlay also
// gives the compositor its time.
void Desktop::Settle() {
  if (overlay_)
    overlay_->Settle();
  else
    XSync(display_, False);
}

// --- input and time

// A blind overlay takes the pointer at the start: the first motion it hears is home (the
// crossing that comes first on a fresh Xwayland carries a stale place, its own idea of the
// pointer). Then the home box is cut out of it.
void Desktop::TakeHome() {
  const std::int64_t until = NowMicros() + kPointerWaitUs;
  while (!home_.HomeKnown() && NowMicros() < until) {
    TakePointerEvents();
    if (home_.HomeKnown()) break;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    PollUntil(&fd, 1, until);
  }
  // Nothing said yet (the pointer is away, or there is none): the first word will be the
  // place the program takes as home, the middle of the screen.
  if (!home_.HomeKnown()) home_.Assume(CursorPoint{width_ / 2, height_ / 2});
}

void Desktop::TakePointerEvents() {
  XEvent event{};
  while (XCheckWindowEvent(display_, overlay_->window(),
                           EnterWindowMask | LeaveWindowMask | PointerMotionMask, &event))
    NotePointer(event);
}

bool Desktop::NotePointer(const XEvent& event) {
  if (!overlay_ || !overlay_->Blind() || event.xany.window != overlay_->window()) return false;
  const bool crossing = (event.type == EnterNotify || event.type == LeaveNotify) &&
                        home_.HomeKnown() && event.xcrossing.mode == NotifyNormal;
  if (event.type == MotionNotify) {
    if (home_.OnSighting(CursorPoint{event.xmotion.x_root, event.xmotion.y_root}))
      overlay_->CutHomeBox(home_.Home(), kHomeReach);
  } else if (event.type == EnterNotify && crossing) {
    home_.OnSighting(CursorPoint{event.xcrossing.x_root, event.xcrossing.y_root});
  } else if (event.type == LeaveNotify && crossing) {
    // Only the home box lets the pointer through: a pointer that leaves is back home.
    home_.OnLeave();
  }
  return event.type == MotionNotify || event.type == EnterNotify || event.type == LeaveNotify;
}

CursorPoint Desktop::CursorPos() {
  // Under Xwayland the server's own idea of the pointer holds only over X windows: what
  // the overlay heard is the truth.
  if (overlay_ && overlay_->Blind()) {
    TakePointerEvents();
    return home_.Reading();
  }
  Window root_return = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  // On another screen of the display the pointer has no place on ours: keep the last one.
  if (XQueryPointer(display_, root_, &root_return, &child, &rx, &ry, &wx, &wy, &mask))
    last_cursor_ = CursorPoint{rx, ry};
  return last_cursor_;
}

// The step's one wait: the sleep to its deadline is a poll of the connection, read only when
// the server has sent something (a put's completion, a change of the compositor), so that
// the step after need not look at it again.
void Desktop::WaitTill(std::int64_t micros) {
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  int ready = 0;
  while ((ready = PollUntil(&fd, 1, micros)) > 0) {
    // Xlib reads the connection only while its queue is empty: with events waiting there
    // for the message loop, what came stays unread, and the rest is a plain sleep.
    if (XEventsQueued(display_, QueuedAlready) > 0) break;
    XEventsQueued(display_, QueuedAfterReading);
  }
  if (ready != 0) return SleepUntil(micros);
  connection_read_ = true;
}

Message Desktop::WaitMessage(std::int64_t deadline) {
  for (;;) {
    if (Signals::TakeClose()) return Message::kClose;
    while (XPending(display_) > 0) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (watch_ && watch_->Note(event)) continue;
      if (NotePointer(event)) continue;
      if (event.type == ClientMessage && event.xclient.message_type == wm_protocols_ &&
          Atom(event.xclient.data.l[0]) == wm_delete_window_ &&
          std::find(main_windows_.begin(), main_windows_.end(), event.xclient.window) !=
              main_windows_.end())
        return Message::kClose;
    }
    FollowCompositor();
    const std::int64_t now = NowMicros();
    if (now >= deadline) return Message::kDeadline;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {Signals::ReadFd(), POLLIN, 0}};
    PollUntil(fds, 2, deadline);
    // Whatever woke us (events, a hang-up of the connection, a signal, the deadline), the
    // top of the loop sorts it out; a lost connection ends in XPending's I/O error.
  }
}

// --- windows

WindowId Desktop::CreateMainWindow(const std::string& caption, int left, int top, int width,
                                   int height) {
  XSetWindowAttributes set{};
  // Placed exactly where asked and never decorated: no window manager moves it onto the
  // screen, where its one pixel would cover the desktop.
  set.override_redirect = True;
  set.background_pixmap = None;
  const Window w = XCreateWindow(display_, root_, left, top, unsigned(std::max(width, 1)),
                                 unsigned(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixmap, &set);
  SetTopLevelProperties(w, caption);
  main_windows_.push_back(w);
  XFlush(display_);
  return WindowId(w);
}

bool Desktop::IsMainWindow(WindowId window) const {
  return std::find(main_windows_.begin(), main_windows_.end(), Window(window)) !=
         main_windows_.end();
}

void Desktop::SetWindowGeometry(WindowId window, int left, int top, int width, int height) {
  if (!IsMainWindow(window)) return;
  // X has no window of no area: the smallest is 1 x 1.
  XMoveResizeWindow(display_, Window(window), left, top, unsigned(std::max(width, 1)),
                    unsigned(std::max(height, 1)));
  XFlush(display_);
}

void Desktop::ShowWindow(WindowId window) {
  if (!IsMainWindow(window)) return;
  XMapWindow(display_, Window(window));
  XFlush(display_);
}

void Desktop::MinimizeWindow(WindowId window) {
  if (!IsMainWindow(window)) return;
  // No window manager looks after an override-redirect window: taking it off the screen is
  // all that minimising can mean for it.
  XUnmapWindow(display_, Window(window));
  XFlush(display_);
}

void Desktop::DestroyWindow(WindowId window) {
  auto it = std::find(main_windows_.begin(), main_windows_.end(), Window(window));
  if (it == main_windows_.end()) return;
  main_windows_.erase(it);
  XDestroyWindow(display_, Window(window));
  XFlush(display_);
}

void Desktop::SetToolWindow(WindowId id, bool tool) {
  if (!IsMainWindow(id) && id != app_window_) return;
  SetAtoms(display_, Window(id), "_NET_WM_WINDOW_TYPE",
           {tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL"});
  ChangeWmState(display_, root_, Window(id), tool, "_NET_WM_STATE_SKIP_TASKBAR",
                "_NET_WM_STATE_SKIP_PAGER");
  XFlush(display_);
}

void Desktop::Halt(int status) {
  Close();
  std::exit(status);
}

}  // namespace platform::x11
