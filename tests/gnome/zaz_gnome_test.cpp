// zaz itself on a headless GNOME Shell of its own, as the end-to-end scenario has it (a
// patterned Wayland window beside the desktop, the program started as a GNOME session
// starts its programs, the screen looked at through the shell's screenshots): GNOME offers
// no layer shell, so zaz flies the X11 overlay there, blind.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "tests/e2e/gnome_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"

namespace {

// A signal in mid-flight, the session going away, or its Xwayland (which zaz's blind overlay
// lives on) lost under it: zaz ends with status 0, and leaves nothing of its own on the
// screen.
enum class Ending { kSigterm, kLostSession, kLostXwayland };

void PrintTo(Ending e, std::ostream* os) { *os << int(e); }

class GnomeEndsInFlight : public e2e::ZazOnDesktop, public ::testing::WithParamInterface<Ending> {
 protected:
  void SetUp() override {
    auto desktop = std::make_unique<e2e::GnomeDesktop>();
    gnome_ = desktop.get();
    Open(std::move(desktop));
  }
  e2e::GnomeDesktop* gnome_ = nullptr;
};

TEST_P(GnomeEndsInFlight, WithStatusZeroAndNothingLeft) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(gnome_->Everywhere(), 1)) << zaz_->Stderr();
  switch (GetParam()) {
    case Ending::kSigterm:
      kill(zaz_->pid(), SIGTERM);
      break;
    case Ending::kLostSession:
      gnome_->client().reset();
      gnome_->shell().Kill();
      break;
    case Ending::kLostXwayland: {
      const pid_t xwayland = gnome_->shell().xwayland_pid();
      ASSERT_GT(xwayland, 0) << "the shell has no Xwayland";
      kill(xwayland, SIGKILL);
      break;
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(10'000));
  // Nothing of zaz left but for the top bar's clock. GNOME Shell 43 holds its Xwayland
  // mandatory and ends a moment after it, so there is no screen left to look at then.
  if (GetParam() == Ending::kSigterm) {
    EXPECT_TRUE(NothingLeft(desktop_->GrabAll()));
  }
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
  const char* names[] = {"Sigterm", "LostSession", "LostXwayland"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, GnomeEndsInFlight,
                         ::testing::Values(Ending::kSigterm, Ending::kLostSession,
                                           Ending::kLostXwayland),
                         EndingName);

}  // namespace
