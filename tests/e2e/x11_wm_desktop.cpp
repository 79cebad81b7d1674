// The scenario on an X window manager's session: zaz takes the overlay where the window
// manager composites, the root where it does not (and the banner stays there).
#include "tests/e2e/x11_wm_desktop.h"

#include <algorithm>
#include <stdexcept>

#include "tests/fixtures/flight_boxes.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace e2e {
namespace {

Rect Meet(const Rect& a, const Rect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

// The window's rectangle with the frame the window manager put round it (the root's child
// that holds it), on the screen; the window's own where it has none.
Rect Framed(Display* d, Window id, const Rect& window, int width, int height) {
  Window at = id, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  while (XQueryTree(d, at, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    at = parent;
  }
  XWindowAttributes a{};
  if (at == id || !XGetWindowAttributes(d, at, &a) || a.map_state != IsViewable) return window;
  return Meet({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width},
              {0, 0, width, height});
}

// Frames are looked for over the window, everywhere but where the banner, the leftward legs'
// starting cells and the home box change the screen too; a click at home reaches the window.
// What the desktop changes by itself may differ once zaz has gone.
Capabilities WmCapabilities(const Rect& window, bool composites,
                            const std::vector<Rect>& by_itself) {
  Capabilities c;
  c.away = fixtures::kAway;
  std::vector<fixtures::Place> places;
  for (const Rect& r : fixtures::kSearchesOverTheOutput) {
    const Rect in = Meet(r, window);
    places.push_back({in, in});
  }
  c.first.watch = {{0, 0, 1920, 1080}, places, 2, 30'000, 15};
  c.first.banner_by_then = true;
  c.first.banner_wait_ms = 5'000;
  c.home = HomeMove{{fixtures::kHome.x + 20, fixtures::kHome.y + 20}, true, 300};
  c.may_differ = by_itself;
  if (!composites) {
    // On the root the banner is never erased, and a leftward leg's starting cell keeps what
    // the leg drew there last.
    c.keeps_banner = true;
    c.may_differ.push_back(fixtures::kBanner);
    c.may_differ.push_back(fixtures::kLeftwardStarts);
  }
  return c;
}

}  // namespace

X11WmDesktop::X11WmDesktop(xtest::WindowManager wm) : wm_(std::move(wm)) {}

X11WmDesktop::~X11WmDesktop() = default;

void X11WmDesktop::Start() {
  ZAZ_SKIP_OR_FAIL_IF(xtest::MissingFor(wm_));
  try {
    session_ = std::make_unique<xtest::WmSession>(wm_);
  } catch (const std::exception& e) {
    GTEST_FAIL() << e.what();
  }
  xtest::Screen& screen = session_->screen();
  Display* d = screen.display();
  Rect asked = kAskedFor;
  if (wm_.shelf) asked.h = std::min(asked.h, screen.height() - wm_.shelf - kFrameRoom - asked.y);
  id_ = screen.MapWindow(asked);
  XSelectInput(d, id_, ButtonPressMask);
  // Shown once the window manager has framed it and painted it where it stands.
  int wrong = -1;
  for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
    if (tries) fixtures::SleepMs(100);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(d, id_, &a) || a.map_state != IsViewable ||
        !XTranslateCoordinates(d, id_, screen.root(), 0, 0, &x, &y, &child))
      continue;
    window_ = Meet({x, y, a.width, a.height}, {0, 0, screen.width(), screen.height()});
    const Image shown = screen.Grab(window_);
    wrong = 0;
    for (int j = 0; j < window_.h; ++j)
      for (int i = 0; i < window_.w; ++i)
        wrong += shown.At(window_.x + i, window_.y + j) !=
                 fixtures::WindowPattern(window_.x + i - x, window_.y + j - y);
  }
  ASSERT_EQ(wrong, 0) << wm_.name << " does not show the test window; its log: " << session_->log();
  // Under the home box and every row the saucer flies in.
  const fixtures::Point in_home{fixtures::kHome.x + 20, fixtures::kHome.y + 20};
  ASSERT_TRUE(window_.Contains(in_home.x, in_home.y) &&
              window_.y + window_.h >= fixtures::kLeftwardStarts.y + fixtures::kLeftwardStarts.h)
      << wm_.name << " put the window at (" << window_.x << ", " << window_.y << "), " << window_.w
      << " x " << window_.h << ": not under the flight";
  screen.MovePointer(fixtures::kHome.x, fixtures::kHome.y);
  // The saucer is looked for over the window as the window manager frames it: the flight's
  // top row passes over the frame's title.
  can_ = WmCapabilities(Framed(d, id_, window_, screen.width(), screen.height()),
                        session_->Compositing(), session_->ShowsByItself());
  LookAgain();
}

const Image& X11WmDesktop::LookAgain() {
  shows_ = session_->Still();
  return shows_;
}

int X11WmDesktop::Clicks() {
  Display* d = session_->screen().display();
  XSync(d, False);
  XEvent e;
  while (XCheckWindowEvent(d, id_, ButtonPressMask, &e)) ++clicks_;
  return clicks_;
}

void X11WmDesktop::Click() {
  Display* d = session_->screen().display();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  // The window manager may hold the press for a moment (click to focus) before it lets it
  // through.
  const int before = clicks_;
  fixtures::WaitFor([&] { return Clicks() > before; }, 2'000);
}

void X11WmDesktop::Sync() {
  XSync(session_->screen().display(), False);
  // A compositing window manager paints what a window that has gone uncovers in its own time
  // (Enlightenment fades a window out as it goes).
  session_->Still();
}

}  // namespace e2e
