// The scenario on a headless KWin of its own, the window painted anew in mid-flight.
#include "tests/e2e/kwin_desktop.h"

#include "tests/fixtures/flight_boxes.h"

namespace e2e {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kHomeX = fixtures::kHome.x, kHomeY = fixtures::kHome.y;

// The window's two patterns: no pixel white, and the two differ everywhere.
std::uint32_t Before(int x, int y) { return fixtures::WindowPattern(x, y); }
std::uint32_t After(int x, int y) { return fixtures::RootPattern(x, y); }

Capabilities KWinCapabilities() {
  Capabilities c;
  c.away = fixtures::kAway;
  // Frames are looked for all over the output but where the program changes it otherwise.
  std::vector<fixtures::Place> places;
  for (const Rect& r : fixtures::kSearchesOverTheOutput) places.push_back({r, r});
  c.first.watch = {{0, 0, kWidth, kHeight}, places, 1, 30'000};
  c.repaint = Look{{{0, 0, kWidth, kHeight}, places, 3, 30'000}, "the repainted window"};
  c.repaint->banner_by_then = true;
  c.repaint->banner_wait_ms = 5'000;
  // The home box lets the pointer through to the window beneath.
  c.home = HomeMove{{kHomeX + 50, kHomeY - 50}, true, 300};
  // Nothing may differ: the screen is the window as it is now.
  return c;
}

}  // namespace

KWinDesktop::KWinDesktop(bool pointer) : pointer_(pointer), can_(KWinCapabilities()) {}

KWinDesktop::~KWinDesktop() {
  client_.reset();
  kwin_.reset();
}

void KWinDesktop::Start() {
  if (const std::string missing = kdetest::MissingTool(); !missing.empty())
    return kdetest::SkipOrFailWithout(missing);
  kwin_ = std::make_unique<kdetest::KWinServer>();
  client_ = std::make_unique<wltest::Client>(*kwin_);
  if (pointer_) {
    client_->AddPointer();
    client_->MovePointer(kHomeX, kHomeY);
  }
  client_->OpenWindow(Before);
  shows_ = fixtures::Painted(kWidth, kHeight, Before);
  // KWin shows a new window once it has placed it: until then, look again.
  bool placed = false;
  for (int tries = 0; tries < 100 && !placed; ++tries) {
    if (tries) fixtures::SleepMs(50);
    placed = fixtures::ChangedOutside(kwin_->GrabAll(), shows_, {}).empty();
  }
  ASSERT_TRUE(placed) << "the fixture's screen is not what it painted: "
                      << fixtures::ChangedOutside(kwin_->GrabAll(), shows_, {});
}

void KWinDesktop::PaintWindow() {
  client_->PaintWindow(After);
  shows_ = fixtures::Painted(kWidth, kHeight, After);
}

std::vector<DesktopMaker> Desktops() {
  return {{"kwin", [] { return std::make_unique<KWinDesktop>(); }}};
}

}  // namespace e2e
