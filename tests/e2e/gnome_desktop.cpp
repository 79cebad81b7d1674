// The scenario on a headless GNOME Shell of its own, the window painted anew in mid-flight.
#include "tests/e2e/gnome_desktop.h"

#include <unistd.h>

#include <cstdlib>

namespace e2e {
namespace {

constexpr int kHomeX = GnomeDesktop::kHome.x, kHomeY = GnomeDesktop::kHome.y;
// The test window, placed by the test where the saucer flies (x up to about 1000, y up to
// about 765, and the leftward legs' row at 900): the banner lies over it, and the desktop
// shows above it and left of it.
constexpr Rect kWindow{450, 260, 1000, 700};
constexpr Rect kTopBar = GnomeDesktop::kTopBar;
constexpr Rect kScreen{0, 0, gnometest::kWidth, gnometest::kHeight};

// The window's second picture: differs from the first everywhere, white nowhere.
std::uint32_t Changed(int x, int y) { return fixtures::WindowPattern(x + 7, y + 3) ^ 0x400000; }

// The screen as it must be with `pattern` in the window and the desktop as at `start`.
Image WithWindow(const Image& start, std::uint32_t (*pattern)(int, int)) {
  Image out = start;
  for (int y = kWindow.y; y < kWindow.y + kWindow.h; ++y)
    for (int x = kWindow.x; x < kWindow.x + kWindow.w; ++x)
      out.px[std::size_t(y) * out.w + x] = pattern(x - kWindow.x, y - kWindow.y);
  return out;
}

Capabilities GnomeCapabilities() {
  Capabilities c;
  // Frames are looked for over the desktop first, then over the window: everywhere but the
  // top bar, the banner, the leftward legs' starting cells and the cursor at home.
  c.first.watch = {kScreen, {}, 1, 60'000};
  for (const Rect& r : GnomeDesktop::kOverDesktop) c.first.watch.places.push_back({r, r});
  c.first.over = "the desktop";
  c.first.banner_by_then = true;
  c.repaint = Look{{kScreen,
                    {{{450, 260, 1000, 230}, {450, 260, 1000, 230}},   // above the banner
                     {{450, 540, 1000, 355}, {450, 540, 1000, 355}}},  // below it
                    2,
                    60'000},
                   "the changed window"};
  // 20 pixels is well inside the home box. A move the exit watch took for one ends zaz once
  // the leg in flight is over: up to 724 steps of about 14 ms.
  c.home = HomeMove{{kHomeX + 20, kHomeY}, false, 12'000};
  c.away = GnomeDesktop::kAway;
  c.may_differ = {kTopBar};
  return c;
}

}  // namespace

GnomeDesktop::GnomeDesktop() : can_(GnomeCapabilities()) {}

GnomeDesktop::~GnomeDesktop() {
  client_.reset();
  shell_.reset();
}

void GnomeDesktop::Start() {
  ZAZ_SKIP_OR_FAIL_IF(gnometest::Missing());
  shell_ = std::make_unique<gnometest::GnomeShell>();
  client_ = std::make_unique<wltest::Client>(shell_->runtime_dir(), shell_->wayland_display());
  client_->OpenWindow(fixtures::WindowPattern, kWindow.w, kWindow.h);
  // GNOME places a new window where it likes: the test puts it where it wants it.
  shell_->Eval(
      "global.get_window_actors().map(a => a.meta_window)"
      ".filter(w => w.get_title() == 'zaz test window')"
      ".forEach(w => w.move_frame(false, " +
      std::to_string(kWindow.x) + ", " + std::to_string(kWindow.y) + "))");
  shell_->MovePointer(kHomeX, kHomeY);
  // The window shows once the shell has drawn it where it was put: until then, look again.
  int wrong = -1;
  for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
    if (tries) fixtures::SleepMs(100);
    shows_ = shell_->GrabAll();
    wrong = 0;
    for (int y = kWindow.y; y < kWindow.y + kWindow.h; ++y)
      for (int x = kWindow.x; x < kWindow.x + kWindow.w; ++x)
        wrong += shows_.At(x, y) != fixtures::WindowPattern(x - kWindow.x, y - kWindow.y);
  }
  ASSERT_EQ(wrong, 0) << "the test window is not where the test put it";
}

void GnomeDesktop::PaintWindow() {
  client_->PaintWindow(Changed);
  shows_ = WithWindow(shows_, Changed);
}

void GnomeDesktop::SeenFirst(const Image& screen) {
  if (const char* keep = std::getenv("ZAZ_GNOME_SCREENSHOT")) Save(screen, keep);
}

std::string GnomeDesktop::Save(const Image& img, const std::string& what) {
  return fixtures::SavePpm(img, std::string(ZAZ_TEST_OUTPUT) + "/zaz-gnome-" + what + "-" +
                                    std::to_string(getpid()) + ".ppm");
}

Look GnomeDesktop::Everywhere() const {
  Look look = can_.first;
  look.over = "the desktop or the window";
  for (const fixtures::Place& p : can_.repaint->watch.places) look.watch.places.push_back(p);
  return look;
}

std::vector<DesktopMaker> Desktops() {
  return {{"gnome", [] { return std::make_unique<GnomeDesktop>(); }}};
}

}  // namespace e2e
