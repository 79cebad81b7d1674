// The scenario on a headless sway of its own.
#include "tests/e2e/sway_desktop.h"

#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};
constexpr int kHomeX = SwayDesktop::kHomeX, kHomeY = SwayDesktop::kHomeY;
constexpr Rect kCursorAtHome = SwayDesktop::kCursorAtHome;

}  // namespace

// The window covers the whole output, and the flight may keep away from any one part of it
// for long: everywhere but where the banner, the leftward legs' starting cells and the
// cursor at home change the screen too.
std::vector<Rect> SwayDesktop::Searches() {
  return {
      {0, 0, 590, 1080},     // left of the banner
      {590, 0, 1100, 490},   // above it, left of home
      {590, 540, 1330, 355}  // below it, above the leftward legs
  };
}

namespace {

Capabilities SwayCapabilities() {
  Capabilities c;
  c.away = fixtures::kAway;
  c.first.watch = {kScreen, {}, 2, 30'000};
  for (const Rect& r : SwayDesktop::Searches()) c.first.watch.places.push_back({r, r});
  c.first.banner_by_then = true;
  c.first.banner_wait_ms = 5'000;
  // The home box lets the pointer through to the window beneath.
  c.home = HomeMove{{kHomeX + 50, kHomeY - 50}, true, 300};
  // On an overlay the banner and the leftward legs' starting cells go with the program, but
  // they may differ; and the software cursor at the places the pointer rested.
  c.may_differ = {fixtures::kBanner, fixtures::kLeftwardStarts, kCursorAtHome,
                  SwayDesktop::kCursorAway};
  return c;
}

}  // namespace

SwayDesktop::SwayDesktop() : can_(SwayCapabilities()) {}

SwayDesktop::~SwayDesktop() {
  client_.reset();
  sway_.reset();
}

void SwayDesktop::Start() {
  ZAZ_REQUIRE_TOOL("sway");
  ZAZ_REQUIRE_TOOL("grim");
  sway_ = std::make_unique<wltest::SwayServer>();
  client_ = std::make_unique<wltest::Client>(*sway_);
  client_->AddPointer();
  client_->OpenWindow(fixtures::WindowPattern);
  client_->MovePointer(kHomeX, kHomeY);
  // sway shows a new tiled window once its layout settles: until then, look again.
  int wrong = -1;
  for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
    if (tries) fixtures::SleepMs(50);
    start_ = sway_->GrabAll();
    wrong = 0;
    for (int y = 0; y < start_.h; ++y)
      for (int x = 0; x < start_.w; ++x)
        if (!kCursorAtHome.Contains(x, y))
          wrong += start_.At(x, y) != fixtures::WindowPattern(x, y);
  }
  ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
}

std::vector<DesktopMaker> Desktops() {
  return {{"sway", [] { return std::make_unique<SwayDesktop>(); }}};
}

}  // namespace e2e
