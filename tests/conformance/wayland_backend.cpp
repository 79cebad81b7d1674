// The Wayland backend in the contract suite, on a headless sway of its own: seeing, and
// blind with the screen copy withheld. The desktop beneath is a picture on the background
// layer drawn by the test's own client, and the screen is looked at through grim.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/wayland/wayland_desktop.h"
#include "tests/conformance/backend.h"
#include "tests/wayland/sway_fixture.h"

namespace conformance {
namespace {

class WaylandBackend : public Backend {
 public:
  explicit WaylandBackend(const platform::wayland::Options& options) : options_(options) {
    sway_ = std::make_unique<wltest::SwayServer>();
    sway_->UseHere();
    client_ = std::make_unique<wltest::Client>(*sway_);
    desk_ = Open();
    if (desk_) {
      EXPECT_EQ(desk_->Blind(), !options_.screen_copy);
    }
  }
  ~WaylandBackend() override {
    desk_.reset();
    client_.reset();
    sway_.reset();
  }

  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    client_->PaintBackground(pattern);
  }

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    return sway_->Grab(wltest::Rect{r.left, r.top, int(r.Width()), int(r.Height())}).px;
  }

  // The program's main window is no toplevel the compositor could ask to close (it would
  // be tiled onto the screen): on Wayland the session's close command is the signal.
  void SendClose(platform::WindowId) override { kill(getpid(), SIGTERM); }

  void SendInterrupt() override { kill(getpid(), SIGTERM); }

  // A child process connects for itself and ends there.
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    desk_->Settle();
    const pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<platform::wayland::Desktop> own = Open();
      if (!own) _exit(99);
      body(*own);
      _exit(98);  // Halt returned
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool WritesOutliveTheProgram() const override { return false; }
  bool ReadsTheScreen() const override { return options_.screen_copy; }

 private:
  std::unique_ptr<platform::wayland::Desktop> Open() const {
    std::string error;
    platform::wayland::Refusal refusal{};
    auto desk = platform::wayland::Desktop::Open(nullptr, &error, &refusal, options_);
    if (!desk) ADD_FAILURE() << error;
    return desk;
  }

  platform::wayland::Options options_;
  std::unique_ptr<wltest::SwayServer> sway_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<platform::wayland::Desktop> desk_;
};

std::unique_ptr<Backend> Make(bool screen_copy) {
  auto backend = std::make_unique<WaylandBackend>(platform::wayland::Options{screen_copy});
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(
    wayland, PortContract,
    ::testing::Values(
        BackendMaker{"wayland_layer_shell", [] { return Make(true); }, {"sway", "grim"}},
        BackendMaker{"wayland_blind", [] { return Make(false); }, {"sway", "grim"}}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
