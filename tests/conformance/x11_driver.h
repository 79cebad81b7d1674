// What the X11 drivers of the contract suite share: an X server (a private Xvfb, or the one
// a server the driver was given runs, as GNOME Shell's Xwayland), the test's own connection
// to it to look and to send, the wallpaper as the root's background pixmap, and endings in
// a child process that opens the display for itself.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_desktop.h"
#include "tests/conformance/backend.h"
#include "tests/conformance/in_child.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace conformance {

class X11Driver : public Backend {
 public:
  ~X11Driver() override {
    desk_.reset();
    if (background_) XFreePixmap(screen_->display(), background_);
  }

  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    return Shown(xtest::Rect{r.left, r.top, int(r.Width()), int(r.Height())}).px;
  }

  void SendClose(platform::WindowId main_window) override {
    // The window exists on the server before another client can send it anything.
    desk_->Settle();
    screen_->SendClose(main_window);
  }

  void SendInterrupt() override { kill(getpid(), SIGTERM); }

  // A child process opens the display for itself and ends there.
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    desk_->Settle();
    return ExitStatusInChild([this] { return Open(); }, body);
  }

 protected:
  // On an Xvfb of its own, started with `server_args`.
  explicit X11Driver(const std::vector<std::string>& server_args)
      : X11Driver(new xtest::XvfbServer("1920x1080x24", server_args)) {}
  // On the X server at `display`, which `server` runs.
  X11Driver(std::unique_ptr<fixtures::Server> server, const std::string& display)
      : display_(display), server_(std::move(server)) {
    screen_ = std::make_unique<xtest::Screen>(display_);
  }

  // The backend as this driver opens it, with options_.
  virtual std::unique_ptr<platform::x11::Desktop> Open() {
    std::string error;
    auto desk = platform::x11::Desktop::Open(display_, options_, &error);
    if (!desk) ADD_FAILURE() << error;
    return desk;
  }
  // What the screen shows in r: the test's own connection reads it.
  virtual xtest::Image Shown(const xtest::Rect& r) { return screen_->Grab(r); }

  // The picture becomes the root's background pixmap, as a desktop's wallpaper is.
  void SetBackground(const std::function<platform::Pixel(int, int)>& pattern) {
    Display* d = screen_->display();
    const int w = screen_->width(), h = screen_->height();
    const int s = DefaultScreen(d);
    if (background_) XFreePixmap(d, background_);
    background_ =
        XCreatePixmap(d, screen_->root(), unsigned(w), unsigned(h), unsigned(DefaultDepth(d, s)));
    XImage* image = XCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap, 0,
                                 nullptr, unsigned(w), unsigned(h), 32, 0);
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) XPutPixel(image, x, y, pattern(x, y));
    GC gc = XCreateGC(d, background_, 0, nullptr);
    XPutImage(d, background_, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(d, gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(d, screen_->root(), background_);
    XClearWindow(d, screen_->root());
    XSync(d, False);
  }

  platform::x11::Options options_;
  std::string display_;
  std::unique_ptr<fixtures::Server> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<platform::x11::Desktop> desk_;
  unsigned long background_ = 0;

 private:
  explicit X11Driver(xtest::XvfbServer* xvfb)
      : X11Driver(std::unique_ptr<fixtures::Server>(xvfb), xvfb->display()) {}
};

}  // namespace conformance
