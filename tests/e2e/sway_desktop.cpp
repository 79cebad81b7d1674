// The scenario on a headless sway of its own: a patterned window over the whole output, a
// virtual pointer resting at home, the screen looked at through grim (with sway's software
// cursor in it).
#include <chrono>
#include <memory>
#include <thread>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/wayland/sway_fixture.h"

namespace e2e {
namespace {

constexpr Rect kScreen{0, 0, 1920, 1080};
constexpr int kHomeX = 1700, kHomeY = 100;
constexpr Rect kCursorAtHome{kHomeX - 8, kHomeY - 8, 80, 80};
constexpr Rect kCursorAway{kHomeX + 51 - 8, kHomeY - 8, 80, 80};

Capabilities SwayCapabilities() {
  Capabilities c;
  c.away = {kHomeX + 51, kHomeY};  // just outside the home box: 51 pixels along one axis
  // The window covers the whole output, and the flight may keep away from any one part of
  // it for long: frames are looked for everywhere but where the banner, the leftward legs'
  // starting cells and the cursor at home change the screen too.
  c.first.watch = {kScreen,
                   {{{0, 0, 590, 1080}, {0, 0, 590, 1080}},           // left of the banner
                    {{590, 0, 1100, 490}, {590, 0, 1100, 490}},       // above it, left of home
                    {{590, 540, 1330, 355}, {590, 540, 1330, 355}}},  // above the leftward legs
                   2,
                   30'000};
  c.first.banner_by_then = true;
  c.first.banner_wait_ms = 5'000;
  // The home box lets the pointer through to the window beneath.
  c.home = HomeMove{{kHomeX + 50, kHomeY - 50}, true, 300};
  // On an overlay the banner and the leftward legs' starting cells go with the program, but
  // they may differ; and the software cursor at the places the pointer rested.
  c.may_differ = {fixtures::kBanner, fixtures::kLeftwardStarts, kCursorAtHome, kCursorAway};
  return c;
}

class SwayDesktop : public E2eDesktop {
 public:
  void Start() override {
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
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      start_ = sway_->GrabAll();
      wrong = 0;
      for (int y = 0; y < start_.h; ++y)
        for (int x = 0; x < start_.w; ++x)
          if (!kCursorAtHome.Contains(x, y))
            wrong += start_.At(x, y) != fixtures::WindowPattern(x, y);
    }
    ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
  }
  ~SwayDesktop() override {
    client_.reset();
    sway_.reset();
  }
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return sway_->ClientEnv(); }
  Image Grab(const Rect& r) override { return sway_->Grab(r); }
  Image GrabAll() override { return sway_->GrabAll(); }
  void MovePointer(int x, int y) override { client_->MovePointer(x, y); }
  int Clicks() override { return client_->Clicks(); }
  void Click() override { client_->Click(); }
  void Sync() override { client_->Sync(); }
  const Image& Shows() const override { return start_; }

 private:
  const Capabilities can_ = SwayCapabilities();
  std::unique_ptr<wltest::SwayServer> sway_;
  std::unique_ptr<wltest::Client> client_;
  Image start_;
};

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"sway", [] { return std::make_unique<SwayDesktop>(); }}};
}

}  // namespace e2e
