// The X11 backend's overlay path in the contract suite: a private Xvfb with Composite under
// a blending compositor (xcompmgr -n). The test looks at the composited screen through a
// connection of its own.
#include <chrono>
#include <thread>

#include "tests/conformance/x11_driver.h"

// clang-format off
#include <X11/Xatom.h>
// clang-format on

namespace conformance {
namespace {

class X11OverlayBackend : public X11Driver {
 public:
  X11OverlayBackend() : X11Driver({"+extension", "Composite"}) {
    fixtures::SpawnOptions o;
    o.argv = {"xcompmgr", "-n"};
    o.env = server_->ClientEnv();
    compositor_ = fixtures::Spawn(o);
    const Atom cm = XInternAtom(screen_->display(), "_NET_WM_CM_S0", False);
    for (int i = 0; i < 300 && XGetSelectionOwner(screen_->display(), cm) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    desk_ = Open();
    if (desk_ && !desk_->OverlayPath()) {
      ADD_FAILURE() << "the backend did not take the overlay under xcompmgr -n";
      desk_.reset();
    }
  }
  ~X11OverlayBackend() override {
    desk_.reset();
    fixtures::StopWithin(&compositor_, SIGTERM);
  }

  // The overlay goes with the process, and with it whatever the program left on it.
  bool WritesOutliveTheProgram() const override { return false; }
  // The picture becomes the root's background and the wallpaper the compositor paints.
  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    SetBackground(pattern);
    Display* d = screen_->display();
    const int w = screen_->width(), h = screen_->height();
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

 private:
  pid_t compositor_ = -1;
};

// Null when the compositor did not start or the backend did not take the overlay path.
std::unique_ptr<Backend> Make() {
  auto backend = std::make_unique<X11OverlayBackend>();
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(x11_overlay, PortContract,
                         ::testing::Values(BackendMaker{
                             "x11_overlay", [] { return Make(); }, {"Xvfb", "xcompmgr"}}),
                         NameOfBackend{});

}  // namespace
}  // namespace conformance
