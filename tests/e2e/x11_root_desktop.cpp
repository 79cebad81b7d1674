// The scenario on a private Xvfb, the program drawing on the root: a patterned root with an
// ordinary window on it, the pointer moved through XTest, the screen read back through the
// test's own connection. The banner stays once the program has gone.
#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/x11/x11_fixture.h"

namespace e2e {
namespace {

constexpr Rect kWindow{0, 150, 590, 600};  // under the saucer's first legs, from (0, 550)
// Where saucer frames are looked for: the window and above it, left of the banner.
constexpr Rect kSearch{0, 70, 590, 760};
constexpr int kHomeX = 1700, kHomeY = 100;  // the pointer's rest, away from the flight

Capabilities RootCapabilities() {
  Capabilities c;
  c.away = {kHomeX + 51, kHomeY};  // just outside the home box: 51 pixels along one axis
  c.first.watch = {kSearch, {{kWindow, kSearch}}, 2, 30'000, 15};
  c.keeps_banner = true;
  // The banner, never erased, and the starting cells of leftward legs, which such a leg
  // does not put back.
  c.may_differ = {fixtures::kBanner, fixtures::kLeftwardStarts};
  return c;
}

class X11RootDesktop : public E2eDesktop {
 public:
  void Start() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    server_ = std::make_unique<xtest::XvfbServer>("1920x1080x24");
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    screen_->PaintRoot();
    screen_->MapWindow(kWindow);
    screen_->MovePointer(kHomeX, kHomeY);
    start_ = screen_->GrabAll();
    int wrong = 0;
    for (int y = 0; y < start_.h; ++y)
      for (int x = 0; x < start_.w; ++x)
        wrong += start_.At(x, y) != (kWindow.Contains(x, y)
                                         ? fixtures::WindowPattern(x - kWindow.x, y - kWindow.y)
                                         : fixtures::RootPattern(x, y));
    ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
  }
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return server_->ClientEnv(); }
  Image Grab(const Rect& r) override { return screen_->Grab(r); }
  Image GrabAll() override { return screen_->GrabAll(); }
  void MovePointer(int x, int y) override { screen_->MovePointer(x, y); }
  const Image& Shows() const override { return start_; }

 private:
  const Capabilities can_ = RootCapabilities();
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  Image start_;
};

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"x11_root", [] { return std::make_unique<X11RootDesktop>(); }}};
}

}  // namespace e2e
