// Where the Wayland session offers no idle notifier, `zaz --idle` says so in one line and
// ends with status 1: no compositor at WAYLAND_DISPLAY, or a compositor of the test's own
// (in this process) that lacks what the source needs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "protocols/idle-client-protocol.h"
#include "tests/fixtures/process.h"

namespace {

// A bare compositor on a socket of its own, served from a thread: the globals asked for and
// nothing else.
class BareCompositor {
 public:
  BareCompositor(const std::string& runtime_dir, bool seat, bool kde_idle) {
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    display_ = wl_display_create();
    if (!display_ || wl_display_add_socket(display_, kSocket) != 0)
      throw std::runtime_error("cannot serve a compositor");
    if (seat) wl_global_create(display_, &wl_seat_interface, 1, nullptr, Bind<wl_seat_interface>);
    if (kde_idle)
      wl_global_create(display_, &org_kde_kwin_idle_interface, 1, nullptr,
                       Bind<org_kde_kwin_idle_interface>);
    thread_ = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(display_);
      while (!stop_) {
        wl_event_loop_dispatch(loop, 50);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~BareCompositor() {
    stop_ = true;
    thread_.join();
    wl_display_destroy(display_);
  }
  static constexpr const char* kSocket = "wayland-bare";

 private:
  template <const wl_interface& interface>
  static void Bind(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource_create(client, &interface, int(version), id);
  }
  wl_display* display_ = nullptr;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

struct Refusal {
  const char* name;
  bool compositor, seat, kde_idle;
  const char* line_holds;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class ZazIdleRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ZazIdleRefuses, InOneLineWithStatusOne) {
  const Refusal& c = GetParam();
  char dir[] = "/tmp/zaz-idle-bare-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::unique_ptr<BareCompositor> compositor;
  if (c.compositor) compositor = std::make_unique<BareCompositor>(dir, c.seat, c.kde_idle);
  fixtures::Child zaz(ZAZ_BINARY, fixtures::EnvWithWayland(dir, BareCompositor::kSocket),
                      {"--idle", "3s"});
  const auto status = zaz.Wait(10'000);
  compositor.reset();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(fixtures::ExitedWith(status, 1)) << fixtures::Describe(status);
  const std::string err = zaz.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("the Wayland compositor's idle notifier"), std::string::npos) << err;
  EXPECT_NE(err.find(c.line_holds), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Wayland, ZazIdleRefuses,
    ::testing::Values(Refusal{"NoCompositor", false, false, false, "cannot connect"},
                      Refusal{"NoNotifier", true, true, false, "offers neither"},
                      Refusal{"NoSeat", true, false, true, "has no seat"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
