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
#include "tests/conformance/backend.h"
#include "tests/conformance/in_child.h"
#include "tests/gnome/gnome_fixture.h"
#include "tests/wayland/sway_fixture.h"

namespace conformance {
namespace {

class GnomeBackend : public Backend {
 public:
  GnomeBackend() {
    shell_ = std::make_unique<gnometest::GnomeShell>();
    shell_->UseHere();
    client_ = std::make_unique<wltest::Client>(shell_->runtime_dir(), shell_->wayland_display());
    screen_ = std::make_unique<xtest::Screen>(shell_->x_display());
    desk_ = Open();
    if (desk_) {
      EXPECT_TRUE(desk_->Blind()) << "the root of GNOME's Xwayland was read";
    }
  }
  ~GnomeBackend() override {
    desk_.reset();
    screen_.reset();
    client_.reset();
    shell_.reset();
  }

  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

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

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    return shell_->Grab(xtest::Rect{r.left, r.top, int(r.Width()), int(r.Height())}).px;
  }

  void SendClose(platform::WindowId main_window) override {
    desk_->Settle();
    screen_->SendClose(main_window);
  }

  void SendInterrupt() override { kill(getpid(), SIGTERM); }

  // A child process opens the display for itself and ends there.
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    desk_->Settle();
    return ExitStatusInChild([this] { return Open(); }, body);
  }

  bool ReadsTheScreen() const override { return false; }
  bool WritesOutliveTheProgram() const override { return false; }

 private:
  std::unique_ptr<platform::x11::Desktop> Open() const {
    std::string error;
    auto desk = platform::x11::Desktop::Open(shell_->x_display(), platform::x11::Options{}, &error);
    if (!desk) ADD_FAILURE() << error;
    return desk;
  }

  std::unique_ptr<gnometest::GnomeShell> shell_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<platform::x11::Desktop> desk_;
  bool window_open_ = false;
};

// Where the shell cannot be had, the test is skipped by name, and fails under CI=true.
void SkipOrFail(const std::string& missing) {
  if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << missing;
  GTEST_SKIP() << missing;
}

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
