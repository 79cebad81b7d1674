// The X11 backend in the contract suite, on a private Xvfb, through shared memory and
// through plain images. The test looks at the screen through a connection of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/x11/x11_desktop.h"
#include "tests/conformance/backend.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace conformance {
namespace {

class X11Backend : public Backend {
 public:
  explicit X11Backend(bool shm) : shm_(shm) {
    std::vector<std::string> extra;
    if (!shm) extra = {"-extension", "MIT-SHM"};
    server_ = std::make_unique<xtest::XvfbServer>("1920x1080x24", extra);
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    desk_ = Open();
    if (desk_ && desk_->SharedMemory() != shm) desk_.reset();
  }
  ~X11Backend() override {
    desk_.reset();
    if (background_) XFreePixmap(screen_->display(), background_);
  }

  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

  // The picture becomes the root's background, as a desktop's wallpaper is.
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
    XSync(d, False);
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
    platform::x11::Options options;
    options.shared_memory = shm_;
    std::string error;
    return platform::x11::Desktop::Open(server_->display(), options, &error);
  }

  bool shm_;
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<platform::x11::Desktop> desk_;
  unsigned long background_ = 0;
};

// Null when the backend could not open the server the way asked for; SetUp says so.
std::unique_ptr<Backend> Make(bool shm) {
  auto backend = std::make_unique<X11Backend>(shm);
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(
    x11, PortContract,
    ::testing::Values(BackendMaker{"x11_shared_memory", [] { return Make(true); }},
                      BackendMaker{"x11_plain_images", [] { return Make(false); }}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
