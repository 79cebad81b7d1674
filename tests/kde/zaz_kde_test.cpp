// zaz itself on a headless KWin of its own, as the end-to-end scenario has it (a patterned
// window over the whole output, the screen looked at through KWin's screenshots): KWin
// offers no screen copy, so zaz flies blind, its white and the box it puts back showing the
// window as it is now.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "tests/e2e/kwin_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"

namespace {

// SIGTERM in mid-flight, with the pointer resting at home or with no pointer ever (zaz
// flies on, quietly, until then): status 0 and nothing of zaz left on the screen.
class EndsBySignal : public e2e::ZazOnDesktop, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { Open(std::make_unique<e2e::KWinDesktop>(GetParam())); }
};

TEST_P(EndsBySignal, WithStatusZeroAndNothingLeft) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first, 2)) << zaz_->Stderr();
  kill(zaz_->pid(), SIGTERM);
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(10'000));
  desktop_->Sync();
  // The screen is the window as it is now.
  EXPECT_TRUE(NothingLeft(desktop_->GrabAll(), {}));
}

INSTANTIATE_TEST_SUITE_P(Pointer, EndsBySignal, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "AtHome" : "NeverThere");
                         });

}  // namespace
