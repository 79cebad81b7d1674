// zaz on the desktops' own compositing window managers on X: GNOME's (mutter --x11) and
// KDE's (kwin_x11), each replacing whatever runs on a private Xvfb with Composite, on a
// session bus, a home and a runtime folder of the test's own. zaz takes its overlay there,
// the banner and the saucer show, and a pointer move ends it with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/design.h"
#include "platform/x11/x11_overlay.h"
#include "tests/fixtures/flight_expect.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using xtest::Image;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A process of the test's: its output into `log`, stopped by its pid when it goes.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log, int keep_fd = -1) {
    fixtures::SpawnOptions o;
    o.argv = argv;
    o.env = env;
    o.log = log;
    o.keep_fd = keep_fd;
    pid_ = fixtures::Spawn(o);
  }
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t pid() const { return pid_; }
  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // SIGTERM, and SIGKILL where it has not gone within 5 s.
  void Stop() { fixtures::StopWithin(&pid_, SIGTERM, 5'000); }

 private:
  pid_t pid_ = -1;
};

struct DesktopCase {
  const char* name;
  std::vector<std::string> argv;
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

const DesktopCase kGnome{"gnome_mutter", {"mutter", "--x11", "--replace"}};
const DesktopCase kKde{"kde_kwin", {"kwin_x11", "--replace"}};

class OnXorgDesktop : public ::testing::TestWithParam<DesktopCase> {
 protected:
  static constexpr int kW = 1280, kH = 800;

  void SetUp() override {
    for (const std::string tool : {"Xvfb", "dbus-daemon", GetParam().argv[0].c_str()})
      ZAZ_REQUIRE_TOOL(tool);
    server_ = std::make_unique<xtest::XvfbServer>(
        "1280x800x24", std::vector<std::string>{"+extension", "Composite"});
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    char tmpl[] = "/tmp/zaz-xorg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    runtime_ = home_ + "/runtime";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    log_ = home_ + "/desktop.log";

    // The session bus, its address read from a pipe it is given.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                 "--print-address=" + std::to_string(fds[1])},
        Env({}), log_, fds[1]);
    close(fds[1]);
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    ASSERT_FALSE(address.empty()) << "the session bus did not start";
    bus_address_ = "DBUS_SESSION_BUS_ADDRESS=" + address;

    StartWindowManager();
    if (HasFatalFailure()) return;
    // And blends: a busy machine may take seconds from the one to the other.
    bool blends = false;
    for (int i = 0; i < 40 && !(blends = platform::x11::CompositorBlends(screen_->display(), 0));
         ++i)
      ASSERT_TRUE(wm_->Running()) << GetParam().argv[0] << " ended; its log: " << log_;
    ASSERT_TRUE(blends) << GetParam().argv[0] << " does not blend; its log: " << log_;
    Pause(500);
  }

  // Up once it owns the compositing selection.
  void StartWindowManager() {
    wm_ = std::make_unique<Process>(GetParam().argv, Env({bus_address_}), log_);
    const Atom cm = XInternAtom(screen_->display(), "_NET_WM_CM_S0", False);
    for (int i = 0; i < 1000 && XGetSelectionOwner(screen_->display(), cm) == 0; ++i) {
      ASSERT_TRUE(wm_->Running()) << GetParam().argv[0] << " ended; its log: " << log_;
      Pause(20);
    }
    ASSERT_NE(XGetSelectionOwner(screen_->display(), cm), 0ul)
        << GetParam().argv[0] << " did not take the compositing selection; its log: " << log_;
  }

  void TearDown() override {
    wm_.reset();
    bus_.reset();
    screen_.reset();
    server_.reset();
    if (!home_.empty() && !HasFailure()) std::filesystem::remove_all(home_);
  }

  // The session's environment: only what a desktop session gives its programs.
  std::vector<std::string> Env(const std::vector<std::string>& more) const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home_,
                                    "XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=" + server_->display()};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }

  // zaz's overlay: a mapped 32-bit window of class Zaz among the root's children (the banner
  // is drawn at the start, so one shows it), not the 1 x 1 probe.
  bool OverlayMapped() {
    Display* d = screen_->display();
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (!XQueryTree(d, screen_->root(), &root_return, &parent, &children, &count)) return false;
    for (unsigned k = 0; k < count && !found; ++k) {
      XClassHint hint{};
      XWindowAttributes a{};
      if (!XGetClassHint(d, children[k], &hint)) continue;
      found = std::string(hint.res_class ? hint.res_class : "") == "Zaz" &&
              XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable &&
              a.depth == 32 && a.width * a.height > 1;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::string home_, runtime_, log_, bus_address_;
  std::unique_ptr<Process> bus_, wm_;
};

TEST_P(OnXorgDesktop, ZazTakesTheOverlayShowsBannerAndSaucerAndEndsOnAPointerMove) {
  screen_->MovePointer(640, 400);
  // The test's own environment (the sanitizers' options among it), on this display.
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(1500);  // the banner, and the first leg under way
  ASSERT_FALSE(zaz.Wait(0)) << zaz.Stderr();
  EXPECT_TRUE(OverlayMapped()) << "zaz drew on the root, not on its overlay";
  fixtures::ExpectBannerAndSaucer(fixtures::SampleFlight([&] { return screen_->GrabAll(); }));
  screen_->MovePointer(640 + 120, 400);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
  EXPECT_EQ(zaz.Stderr(), "");
  EXPECT_TRUE(wm_->Running()) << GetParam().argv[0] << " did not outlive zaz";
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnXorgDesktop, ::testing::Values(kGnome, kKde),
                         [](const auto& test) { return std::string(test.param.name); });

// The window manager killed and started again ten times in one flight: zaz neither hangs nor
// stops, ends on the pointer's move with status 0, and leaves nothing but the banner: the
// screen is what it shows once everything has been asked to paint itself again.
class XorgDesktopChaos : public OnXorgDesktop {};

TEST_P(XorgDesktopChaos, KilledAndStartedTenTimesInOneFlightLeavesNothing) {
  screen_->MovePointer(640, 400);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(1500);
  for (int i = 0; i < 10 && !HasFatalFailure(); ++i) {
    kill(wm_->pid(), SIGKILL);
    wm_.reset();
    StartWindowManager();
    ASSERT_FALSE(zaz.Wait(0)) << zaz.Stderr();
  }
  Pause(1000);
  screen_->MovePointer(640 + 120, 400);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
  Pause(1000);
  const Image after = screen_->GrabAll();
  XClearArea(screen_->display(), screen_->root(), 0, 0, 0, 0, True);
  XSync(screen_->display(), False);
  Pause(1000);
  const Image repainted = screen_->GrabAll();
  const xtest::Rect banner{design::kBannerX - 4, design::kBannerY - 4, 420, 40};
  int left = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      left += !banner.Contains(x, y) && after.At(x, y) != repainted.At(x, y);
  EXPECT_EQ(left, 0) << "pixels left on the screen after the end";
}

INSTANTIATE_TEST_SUITE_P(Desktops, XorgDesktopChaos, ::testing::Values(kKde),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
