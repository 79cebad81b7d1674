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

#include "assets/prism_right.h"

extern char** environ;

namespace xtest {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fills a client-side image of the server's depth from `pattern`.
XImage* PatternImage(Display* d, int w, int h, std::uint32_t (*pattern)(int, int)) {
  const int screen = DefaultScreen(d);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)),
                               ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
  image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) XPutPixel(image, x, y, pattern(x, y));
  return image;
}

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
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  const std::int64_t until = NowMs() + 20'000;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const std::int64_t left = until - NowMs();
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    Kill(SIGKILL);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) Kill(SIGTERM);
}

void XvfbServer::Kill(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// --- patterns

std::uint32_t RootPattern(int x, int y) {
  const auto ux = std::uint32_t(x), uy = std::uint32_t(y);
  return ((ux * 7u) & 0xFF) << 16 | ((uy * 5u) & 0xFF) << 8 | ((ux + 3u * uy) & 0x7F);
}

std::uint32_t WindowPattern(int x, int y) {
  const auto ux = std::uint32_t(x), uy = std::uint32_t(y);
  // Blue always has its top bit set, the root pattern's never: the two never agree.
  return ((ux * 3u + uy) & 0xFF) << 16 | ((uy * 11u) & 0xFF) << 8 |
         (0x80 | ((ux * 5u + uy * 2u) & 0x3F));
}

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
  XMapWindow(display_, w);
  XSync(display_, False);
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
  const std::uint32_t bits = depth >= 24 && depth != 30 ? 0xFFFFFFu : (1u << depth) - 1;
  for (int y = 0; y < r.h; ++y) {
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
  XSelectInput(display_, root_, SubstructureNotifyMask);
  XSync(display_, False);
}

unsigned long Screen::WaitForMap(unsigned long except, int timeout_ms) {
  const std::int64_t until = NowMs() + timeout_ms;
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == MapNotify && e.xmap.window != except &&
          std::find(windows_.begin(), windows_.end(), e.xmap.window) == windows_.end())
        return e.xmap.window;
    }
    const std::int64_t left = until - NowMs();
    if (left <= 0) return 0;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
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
  XSendEvent(display_, window, False, NoEventMask, &e);
  XSync(display_, False);
}

// --- child processes

Child::Child(const std::string& path, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(fds[1], 2);
    std::vector<std::string> args = {path}, envs = env;
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  err_fd_ = fds[0];
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  if (!status_) {
    kill(pid_, SIGKILL);
    Wait(10'000);
  }
  if (err_fd_ >= 0) close(err_fd_);
}

std::optional<int> Child::Wait(int timeout_ms) {
  const std::int64_t until = NowMs() + timeout_ms;
  while (!status_) {
    char buf[512];
    ssize_t n;
    while ((n = read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, std::size_t(n));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      while ((n = read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, std::size_t(n));
      break;
    }
    if (NowMs() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

std::string Child::Stderr() { return err_; }

std::vector<std::string> EnvWithDisplay(const std::optional<std::string>& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (display) env.push_back("DISPLAY=" + *display);
  return env;
}

// --- the saucer

const Frames& Frames::Saucer() {
  static const Frames frames = [] {
    Frames f;
    TImageList list(nullptr);
    LoadPrismRight(list);
    f.w = list.Width();
    f.h = list.Height();
    for (int k = 0; k < list.Count(); ++k) {
      TBitmap b;
      list.GetBitmap(k, &b);
      std::vector<std::uint32_t> px;
      for (int y = 0; y < f.h; ++y) px.insert(px.end(), b.ScanLine(y), b.ScanLine(y) + f.w);
      f.frame.push_back(std::move(px));
    }
    return f;
  }();
  return frames;
}

bool WhiteIn(const Image& img, const Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (img.At(x, y) == 0xFFFFFF) return true;
  return false;
}

std::string ChangedOutside(const Image& now, const Image& start, const std::vector<Rect>& allowed) {
  int wrong = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < now.h; ++y)
    for (int x = 0; x < now.w; ++x) {
      if (now.At(x, y) == start.At(x, y)) continue;
      bool ok = false;
      for (const Rect& r : allowed) ok = ok || r.Contains(x, y);
      if (ok) continue;
      ++wrong;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (wrong == 0) return "";
  return std::to_string(wrong) + " pixels changed, within (" + std::to_string(x0) + ", " +
         std::to_string(y0) + ") .. (" + std::to_string(x1) + ", " + std::to_string(y1) + ")";
}

std::optional<Sighting> FindSaucer(const Image& now, const Image& before, const Rect& within,
                                   const Rect& search) {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int y = search.y; y < search.y + search.h; ++y)
    for (int x = search.x; x < search.x + search.w; ++x)
      if (now.At(x, y) != before.At(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x0 > x1) return std::nullopt;
  const Frames& f = Frames::Saucer();
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  for (int k = 0; k < int(f.frame.size()); ++k) {
    const auto& fr = f.frame[std::size_t(k)];
    int ox = f.w, oy = f.h;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x)
        if (fr[std::size_t(y) * f.w + x] != kWhite) {
          ox = std::min(ox, x);
          oy = std::min(oy, y);
        }
    // An opaque pixel that happens to match the background moves the changed box a little.
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const int cx = x0 - ox + dx, cy = y0 - oy + dy;
        if (cx < within.x || cy < within.y || cx + f.w > within.x + within.w ||
            cy + f.h > within.y + within.h)
          continue;
        if (x0 < cx || y0 < cy || x1 >= cx + f.w || y1 >= cy + f.h) continue;
        bool match = true;
        for (int y = 0; y < f.h && match; ++y)
          for (int x = 0; x < f.w && match; ++x) {
            const std::uint32_t p = fr[std::size_t(y) * f.w + x];
            const std::uint32_t want = p == kWhite ? before.At(cx + x, cy + y) : p;
            match = now.At(cx + x, cy + y) == want;
          }
        if (match) return Sighting{cx, cy, k};
      }
  }
  return std::nullopt;
}

// --- the saucer and the banner, seen whole

// Where one of the saucer's frames lies whole in img, matched on 95 % of its opaque pixels.
bool SaucerIn(const Image& img) {
  const auto& f = Frames::Saucer();
  for (const auto& fr : f.frame) {
    int ax = -1, ay = -1, opaque = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x)
        if (fr[std::size_t(y) * f.w + x] != 0xFFFFFF) {
          ++opaque;
          if (ax < 0) ax = x, ay = y;
        }
    const std::uint32_t anchor = fr[std::size_t(ay) * f.w + ax];
    for (int cy = 0; cy + f.h <= img.h; ++cy)
      for (int cx = 0; cx + f.w <= img.w; ++cx) {
        if (img.px[std::size_t(cy + ay) * img.w + cx + ax] != anchor) continue;
        int match = 0;
        for (int y = 0; y < f.h; ++y)
          for (int x = 0; x < f.w; ++x) {
            const std::uint32_t p = fr[std::size_t(y) * f.w + x];
            match += p != 0xFFFFFF && img.px[std::size_t(cy + y) * img.w + cx + x] == p;
          }
        if (match * 100 >= opaque * 95) return true;
      }
  }
  return false;
}

// The banner's white text at (600, 500): enough pure white pixels there.
bool BannerIn(const Image& img) {
  int white = 0;
  for (int y = 500; y < 530; ++y)
    for (int x = 600; x < 800; ++x) white += img.At(x, y) == 0xFFFFFF;
  return white >= 40;
}

}  // namespace xtest
