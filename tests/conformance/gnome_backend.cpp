// The X11 backend in the contract suite on a headless GNOME Shell of its own, through the
// shell's Xwayland: there the root cannot be read, so the backend flies its overlay blind.
// The desktop beneath is a fullscreen Wayland window of the test's own client, and the
// screen is looked at through the shell's screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "tests/conformance/x11_driver.h"
#include "tests/gnome/gnome_fixture.h"
#include "tests/wayland/sway_fixture.h"

namespace conformance {
namespace {

// The X11 driver on the shell's Xwayland, looking at the screen through the shell.
class GnomeBackend : public X11Driver {
 public:
  GnomeBackend() : GnomeBackend(Started()) {}
  ~GnomeBackend() override {
    desk_.reset();
    client_.reset();
  }

  // The desktop beneath is a fullscreen window, over the top bar and its clock.
  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    if (!window_open_) {
      client_->OpenWindow(pattern, gnometest::kWidth, gnometest::kHeight);
      shell_->Eval(
          "global.get_window_actors().map(a => a.meta_window)"
          ".filter(w => w.get_title() == 'zaz test window').forEach(w => w.make_fullscreen())");
      window_open_ = true;
    } else {
      client_->PaintWindow(pattern);
    }
    // Shown once the shell has drawn it fullscreen: until then, look again.
    const xtest::Rect probe{0, 0, gnometest::kWidth, 64};
    for (int tries = 0; tries < 100; ++tries) {
      client_->Sync();  // takes the shell's configure for fullscreen, and answers it
      const xtest::Image shown = shell_->Grab(probe);
      bool all = true;
      for (int y = probe.y; y < probe.y + probe.h && all; ++y)
        for (int x = probe.x; x < probe.x + probe.w && all; ++x)
          all = shown.At(x, y) == pattern(x, y);
      if (all) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the desktop window is not shown over the whole screen";
  }

  bool ReadsTheScreen() const override { return false; }
  bool WritesOutliveTheProgram() const override { return false; }

 private:
  explicit GnomeBackend(gnometest::GnomeShell* shell)
      : X11Driver(std::unique_ptr<fixtures::Server>(shell), shell->x_display()), shell_(shell) {
    client_ = std::make_unique<wltest::Client>(shell_->runtime_dir(), shell_->wayland_display());
    desk_ = Open();
    if (desk_) {
      EXPECT_TRUE(desk_->Blind()) << "the root of GNOME's Xwayland was read";
    }
  }
  // The shell, with this process pointed at it (the test's connection needs its XAUTHORITY).
  static gnometest::GnomeShell* Started() {
    auto shell = std::make_unique<gnometest::GnomeShell>();
    shell->UseHere();
    return shell.release();
  }

  // Xwayland's root cannot be read: the shell's screenshots show the screen.
  xtest::Image Shown(const xtest::Rect& r) override { return shell_->Grab(r); }

  gnometest::GnomeShell* shell_;  // server_, as the shell it is
  std::unique_ptr<wltest::Client> client_;
  bool window_open_ = false;
};

// Where the shell cannot be had, the test is skipped by name, and fails under CI=true.
void SkipOrFail(const std::string& missing) { ZAZ_SKIP_OR_FAIL_IF(missing); }

std::unique_ptr<Backend> Make() {
  if (const std::string missing = gnometest::Missing(); !missing.empty()) {
    SkipOrFail(missing);
    return nullptr;
  }
  auto backend = std::make_unique<GnomeBackend>();
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(gnome, PortContract,
                         ::testing::Values(BackendMaker{"x11_blind_gnome", [] { return Make(); }}),
                         NameOfBackend{});

}  // namespace
}  // namespace conformance
