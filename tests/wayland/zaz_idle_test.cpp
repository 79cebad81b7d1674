// The compositor's idle source itself, in this process, on a headless compositor of the
// test's own (idle_desktop.h says which). The watcher's scenario there is tests/e2e's
// (idle_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "platform/wayland/wayland_idle.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/fixtures/idle_watch.h"
#include "tests/wayland/idle_desktop.h"

using fixtures::kHome;
using fixtures::Waker;
using platform::IdleEvent;

namespace {

class ZazIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_SKIP_OR_FAIL_IF(idletest::ThisDesktop().missing);
    desktop_ = idletest::StartDesktop();
    client_ = std::make_unique<wltest::Client>(*desktop_);
    client_->AddPointer();
    client_->MovePointer(kHome.x, kHome.y);
  }
  void TearDown() override {
    client_.reset();
    desktop_.reset();
  }

  std::unique_ptr<wltest::Compositor> desktop_;
  std::unique_ptr<wltest::Client> client_;
};

// Each desktop's program names the suite after its desktop (ZAZ_IDLE_SUITE: ZazIdleOnSway,
// ZazIdleOnKWin), so that no two tests share a name in ctest.
class ZAZ_IDLE_SUITE : public ZazIdle {};

// The source itself, in this process: the notifier this compositor must give, idle once
// still, no idle left over from the last (a new wait counts its time afresh), the wake-up
// descriptor heard, and the compositor's end.
TEST_F(ZAZ_IDLE_SUITE, SourceTakesTheNotifierReportsIdleAfreshAndTheCompositorsEnd) {
  desktop_->UseHere();
  std::string why_not;
  auto source = platform::wayland::OpenIdleSource(1000, &why_not);
  ASSERT_NE(source, nullptr) << why_not;
  EXPECT_STREQ(platform::wayland::IdleProtocol(*source), idletest::ThisDesktop().protocol);
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kIdle);
  {
    const Waker soon(300);
    EXPECT_EQ(source->WaitIdle(soon.fd()), IdleEvent::kWoken) << "an idle left over";
  }
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kIdle);
  desktop_->Kill(SIGTERM);
  EXPECT_EQ(source->WaitIdle(Waker(20'000).fd()), IdleEvent::kDesktopGone);
}

}  // namespace
