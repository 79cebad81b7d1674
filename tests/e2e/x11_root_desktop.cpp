// The scenario on a private Xvfb, the program drawing on the root. The banner stays once
// the program has gone.
#include "tests/e2e/x11_root_desktop.h"

#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

constexpr Rect kWindow = X11RootDesktop::kWindow;
constexpr Rect kSearch = X11RootDesktop::kSearch;
constexpr int kHomeX = X11RootDesktop::kHomeX, kHomeY = X11RootDesktop::kHomeY;

Capabilities RootCapabilities() {
  Capabilities c;
  c.away = fixtures::kAway;
  c.first.watch = {kSearch, {{kWindow, kSearch}}, 2, 30'000, 15};
  c.keeps_banner = true;
  // The banner, never erased, and the starting cells of leftward legs, which such a leg
  // does not put back.
  c.may_differ = {fixtures::kBanner, fixtures::kLeftwardStarts};
  return c;
}

}  // namespace

X11RootDesktop::X11RootDesktop(std::string screen)
    : spec_(std::move(screen)), can_(RootCapabilities()) {}

void X11RootDesktop::Start() {
  ZAZ_REQUIRE_TOOL("Xvfb");
  server_ = std::make_unique<xtest::XvfbServer>(spec_);
  screen_ = std::make_unique<xtest::Screen>(server_->display());
  screen_->PaintRoot();
  window_ = screen_->MapWindow(kWindow);
  screen_->MovePointer(kHomeX, kHomeY);
  start_ = screen_->GrabAll();
  // The patterns as a screen of this depth holds them: their low bits.
  const int depth = std::stoi(spec_.substr(spec_.rfind('x') + 1));
  const std::uint32_t bits = depth >= 24 ? 0xFFFFFFu : (1u << depth) - 1;
  int wrong = 0;
  for (int y = 0; y < start_.h; ++y)
    for (int x = 0; x < start_.w; ++x)
      wrong += start_.At(x, y) !=
               ((kWindow.Contains(x, y) ? fixtures::WindowPattern(x - kWindow.x, y - kWindow.y)
                                        : fixtures::RootPattern(x, y)) &
                bits);
  ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
}

std::vector<DesktopMaker> Desktops() {
  return {{"x11_root", [] { return std::make_unique<X11RootDesktop>(); }}};
}

}  // namespace e2e
