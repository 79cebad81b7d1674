// The X11 backend's overlay path in the contract suite: a private Xvfb with Composite under
// a blending compositor (xcompmgr -n). The test looks at the composited screen through a
// connection of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "tests/conformance/backend.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace conformance {
namespace {

class X11OverlayBackend : public Backend {
 public:
  X11OverlayBackend() {
    server_ = std::make_unique<xtest::XvfbServer>(
        "1920x1080x24", std::vector<std::string>{"+extension", "Composite"});
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    compositor_ = fork();
    if (compositor_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      setenv("DISPLAY", server_->display().c_str(), 1);
      execlp("xcompmgr", "xcompmgr", "-n", static_cast<char*>(nullptr));
      _exit(127);
    }
    const Atom cm = XInternAtom(screen_->display(), "_NET_WM_CM_S0", False);
    for (int i = 0; i < 300 && XGetSelectionOwner(screen_->display(), cm) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    desk_ = Open();
    if (desk_ && !desk_->OverlayPath()) desk_.reset();
  }
  ~X11OverlayBackend() override {
    desk_.reset();
    if (compositor_ > 0) {
      kill(compositor_, SIGTERM);
      waitpid(compositor_, nullptr, 0);
    }
    if (background_) XFreePixmap(screen_->display(), background_);
  }

  bool Opened() const { return desk_ != nullptr; }
  // The overlay goes with the process, and with it whatever the program left on it.
  bool WritesOutliveTheProgram() const override { return false; }
  platform::Port& port() override { return *desk_; }

  // The picture becomes the root's background and the wallpaper the compositor paints.
  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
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
    // Until the compositor has painted the new wallpaper over the whole screen. It takes
    // the wallpaper when the root's property changes; one that missed the change (it was
    // still starting) is told again.
    std::size_t wrong = 1;
    for (int tries = 0; tries < 300 && wrong != 0; ++tries) {
      if (tries % 50 == 0)
        for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
          XChangeProperty(d, screen_->root(), XInternAtom(d, name, False), XA_PIXMAP, 32,
                          PropModeReplace, reinterpret_cast<const unsigned char*>(&background_), 1);
      XSync(d, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const xtest::Image shown = screen_->GrabAll();
      wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += shown.At(x, y) != (pattern(x, y) & 0xFFFFFF);
    }
    ASSERT_EQ(wrong, 0u) << "the compositor did not paint the wallpaper";
  }

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    const xtest::Image shown =
        screen_->Grab(xtest::Rect{r.left, r.top, int(r.Width()), int(r.Height())});
    return shown.px;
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
    const pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<platform::x11::Desktop> own = Open();
      if (!own) _exit(99);
      body(*own);
      _exit(98);  // Halt returned
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::unique_ptr<platform::x11::Desktop> Open() {
    std::string error;
    return platform::x11::Desktop::Open(server_->display(), platform::x11::Options{}, &error);
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  pid_t compositor_ = -1;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<platform::x11::Desktop> desk_;
  unsigned long background_ = 0;
};

// Null when the compositor did not start or the backend did not take the overlay path.
std::unique_ptr<Backend> Make() {
  auto backend = std::make_unique<X11OverlayBackend>();
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(x11_overlay, PortContract,
                         ::testing::Values(BackendMaker{"x11_overlay", [] { return Make(); }}),
                         NameOfBackend{});

}  // namespace
}  // namespace conformance
