// zaz on Weston where it differs from the scenario: without Xwayland there is nothing zaz can
// draw over windows with, and it refuses in one line; with it, the Xwayland going away in
// mid-flight is the desktop going away: zaz ends with status 0, saying nothing, and nothing
// of it is left on Weston's screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "tests/e2e/weston_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"

namespace {

TEST(ZazOnWeston, WithoutXwaylandRefusesInOneLine) {
  ZAZ_SKIP_OR_FAIL_IF(westontest::Missing(false));
  westontest::WestonServer weston(false);
  fixtures::Child zaz(ZAZ_BINARY, weston.ClientEnv());
  const auto status = zaz.Wait(10'000);
  ASSERT_TRUE(fixtures::ExitedWith(status, 1)) << fixtures::Describe(status);
  const std::string err = zaz.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no layer shell"), std::string::npos) << err;
  EXPECT_EQ(weston.XwaylandPid(), -1) << "an Xwayland was started";
}

class ZazOnWestonXwayland : public e2e::ZazOnDesktop {
 protected:
  void SetUp() override { Open(std::make_unique<e2e::WestonDesktop>()); }
  e2e::WestonDesktop& weston() { return static_cast<e2e::WestonDesktop&>(*desktop_); }
};

TEST_F(ZazOnWestonXwayland, XwaylandLostInFlightEndsWithStatusZeroAndLeavesNothing) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first, 1)) << zaz_->Stderr();
  const pid_t xwayland = weston().weston().XwaylandPid();
  ASSERT_GT(xwayland, 0);
  weston().client().reset();
  ASSERT_EQ(kill(xwayland, SIGKILL), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(10'000));
  // Weston shows its own desktop again within a few seconds, with nothing of zaz on it (its
  // clock aside).
  e2e::Image after;
  std::string changed;
  fixtures::WaitFor(
      [&] {
        after = desktop_->GrabAll();
        changed = fixtures::ChangedOutside(after, weston().bare(), {e2e::WestonDesktop::kPanel});
        return changed.empty();
      },
      5'000, 100);
  EXPECT_EQ(changed, "") << "the screen is in " << desktop_->Save(after, "after");
  EXPECT_TRUE(fixtures::Gone(xwayland));
}

}  // namespace
