/*
 * Starts a private Xvfb and gives a test its own Xlib connection to it. XvfbServer spawns Xvfb
 * with -displayfd, reads the display number it writes back on a pipe, and sends SIGTERM from its
 * destructor. Screen paints the root and the windows it maps from pattern pixmaps, so the server
 * restores them on exposure, and records those windows so Repaint can clear them and WaitForMap
 * can ignore them. Grab reads screen pixels masked to the depth's colour bits. WatchRoot must run
 * before WaitForMap, or no MapNotify events arrive.
 */
#include "tests/x11/x11_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace xtest {

namespace {

// Fills a client-side image of the server's depth from `pattern`.
XImage* PatternImage(Display* d, int w, int h, std::uint32_t (*pattern)(int, int)) {
  const int screen = DefaultScreen(d);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)),
                               ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
  // XCreateImage was given no data, so the buffer is allocated here; XDestroyImage frees it along
  // with the image. Rows are bytes_per_line apart, which may be more than w pixels.
  image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) XPutPixel(image, x, y, pattern(x, y));
  return image;
}

// Returns a server-side pixmap that the caller owns and must free; the client-side image is freed
// before returning.
unsigned long PatternPixmap(Display* d, unsigned long root, int w, int h,
                            std::uint32_t (*pattern)(int, int)) {
  const int screen = DefaultScreen(d);
  const Pixmap pm =
      XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, screen)));
  XImage* image = PatternImage(d, w, h, pattern);
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
  XFreeGC(d, gc);
  XDestroyImage(image);
  return pm;
}

}  // namespace

// --- the server

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fixtures::SpawnOptions o;
  o.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
            "-nolisten", "tcp"};
  o.argv.insert(o.argv.end(), extra.begin(), extra.end());
  o.keep_fd = fds[1];
  try {
    pid_ = fixtures::Spawn(o);
  } catch (...) {
    // Both ends are closed before rethrowing, so a failed spawn leaks no descriptors.
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // The parent drops its write end so that read sees end of file if Xvfb exits without writing,
  // instead of waiting out the whole deadline.
  close(fds[1]);
  // It writes its display's number once it listens.
  std::string number;
  // One 20-second deadline covers all reads, and each poll waits only for the time left.
  const std::int64_t until = fixtures::NowMs() + 20'000;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const std::int64_t left = until - fixtures::NowMs();
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char c = 0;
    // Reading stops at the newline, at end of file or on an error; for example "5\n" yields
    // display ":5".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // A throwing constructor never runs the destructor, so the child is killed here.
  if (number.empty()) {
    Kill(SIGKILL);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) Kill(SIGTERM);
}

void XvfbServer::Kill(int sig) { fixtures::StopWithin(&pid_, sig); }

std::vector<std::string> XvfbServer::ClientEnv() const { return EnvWithDisplay(display_); }

// --- the test's connection

Screen::Screen(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) throw std::runtime_error("cannot open " + display);
  root_ = DefaultRootWindow(display_);
  width_ = DisplayWidth(display_, DefaultScreen(display_));
  height_ = DisplayHeight(display_, DefaultScreen(display_));
}

Screen::~Screen() {
  if (display_) XCloseDisplay(display_);
}

void Screen::PaintRoot() {
  const Pixmap pm = PatternPixmap(display_, root_, width_, height_, RootPattern);
  // The server keeps the background after the pixmap is freed; XClearWindow then paints it, and
  // XSync ensures a following Grab sees it.
  XSetWindowBackgroundPixmap(display_, root_, pm);
  XFreePixmap(display_, pm);
  XClearWindow(display_, root_);
  XSync(display_, False);
}

unsigned long Screen::MapWindow(const Rect& r) {
  const Window w =
      XCreateSimpleWindow(display_, root_, r.x, r.y, unsigned(r.w), unsigned(r.h), 0, 0, 0);
  const Pixmap pm = PatternPixmap(display_, root_, r.w, r.h, WindowPattern);
  XSetWindowBackgroundPixmap(display_, w, pm);
  XFreePixmap(display_, pm);
  XStoreName(display_, w, "an ordinary window");
  // Placed where the test asks, as a user's -geometry places a window: a window manager
  // keeps it there.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = r.x;
  hints.y = r.y;
  hints.width = r.w;
  hints.height = r.h;
  XSetWMNormalHints(display_, w, &hints);
  XMapWindow(display_, w);
  XSync(display_, False);
  // Recorded so Repaint clears it and WaitForMap skips it.
  windows_.push_back(w);
  return w;
}

void Screen::Repaint() {
  XClearWindow(display_, root_);
  for (unsigned long w : windows_) XClearWindow(display_, w);
  XSync(display_, False);
}

Image Screen::Grab(const Rect& r) {
  Image out{r.x, r.y, r.w, r.h, std::vector<std::uint32_t>(std::size_t(r.w) * r.h)};
  XImage* image =
      XGetImage(display_, root_, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("GetImage refused");
  // The depth's own bits; at depth 32 the alpha byte is left out.
  const int depth = image->depth;
  // Example masks: depth 24 or 32 gives 0xFFFFFF (alpha dropped), depth 16 gives 0xFFFF, and depth
  // 30 gives 0x3FFFFFFF.
  const std::uint32_t bits = depth >= 24 && depth != 30 ? 0xFFFFFFu : (1u << depth) - 1;
  for (int y = 0; y < r.h; ++y) {
    // 32-bit pixels are read straight from each row; other layouts go through XGetPixel.
    if (image->bits_per_pixel == 32) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          image->data + std::size_t(y) * image->bytes_per_line);
      for (int x = 0; x < r.w; ++x) out.px[std::size_t(y) * r.w + x] = row[x] & bits;
    } else {
      for (int x = 0; x < r.w; ++x)
        out.px[std::size_t(y) * r.w + x] = std::uint32_t(XGetPixel(image, x, y)) & bits;
    }
  }
  XDestroyImage(image);
  return out;
}

void Screen::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void Screen::WatchRoot() {
  // SubstructureNotifyMask on the root delivers MapNotify for its children.
  XSelectInput(display_, root_, SubstructureNotifyMask);
  XSync(display_, False);
}

unsigned long Screen::WaitForMap(unsigned long except, int timeout_ms) {
  const std::int64_t until = fixtures::NowMs() + timeout_ms;
  for (;;) {
    // Events already in Xlib's queue are drained first, because poll on the socket would not see
    // them.
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == MapNotify && e.xmap.window != except &&
          std::find(windows_.begin(), windows_.end(), e.xmap.window) == windows_.end())
        return e.xmap.window;
    }
    const std::int64_t left = until - fixtures::NowMs();
    // Returns 0 on timeout, which is never a real window ID.
    if (left <= 0) return 0;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    // The poll result is ignored; the loop rechecks the queue and the deadline.
    poll(&p, 1, int(left));
  }
}

void Screen::SendClose(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, XSendEvent delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &e);
  XSync(display_, False);
}

}  // namespace xtest
