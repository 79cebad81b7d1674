// The end-to-end scenario's view of a desktop: each desktop the real program flies on (the
// X11 root, sway, KWin, GNOME Shell) is a driver that starts it with the test's window on
// it, moves the pointer, looks at the screen, and says what its desktop lets the test see
// (its capabilities). A new desktop joins with a driver (a header and a file) and a line in
// CMake; that desktop's own tests (its endings, its outputs) start it through the same
// driver, on the fixture in zaz_on_desktop.h.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/flight_watch.h"
#include "tests/fixtures/screen_image.h"

namespace e2e {

using fixtures::Image;
using fixtures::Point;
using fixtures::Rect;

// One watch for the saucer, and whether the banner must have shown by its end (waiting
// for it up to banner_wait_ms more, looking at the banner's place alone).
struct Look {
  fixtures::Watch watch;
  const char* over = "the window";  // for a failure's message
  bool banner_by_then = false;
  int banner_wait_ms = 0;
};

// A pointer move inside the home box: it must not end the program within stays_ms; with
// `click`, a click there must reach the window beneath (the home box lets clicks through).
struct HomeMove {
  Point to;
  bool click = false;
  int stays_ms = 300;
};

struct Capabilities {
  Point away;                    // the move out of the home box that ends the flight
  Look first;                    // the saucer over the window as first painted
  std::optional<Look> repaint;   // RepaintsUnderFlight: the window painted anew, looked again
  std::optional<HomeMove> home;  // a move inside the home box
  bool keeps_banner = false;     // the banner stays on the screen once the program has gone
  std::vector<Rect> may_differ;  // what may differ then from what the desktop shows
};

class E2eDesktop {
 public:
  virtual ~E2eDesktop() = default;
  // Starts the desktop with the test's window on it and the pointer at home, and checks
  // that the screen shows what was painted (the test stops on a fatal failure or a skip).
  virtual void Start() = 0;
  virtual const Capabilities& capabilities() const = 0;
  // The environment the program is started with.
  virtual std::vector<std::string> ClientEnv() const = 0;
  virtual Image Grab(const Rect& r) = 0;
  virtual Image GrabAll() = 0;
  virtual void MovePointer(int x, int y) = 0;
  // Button presses the window has received, and a click where the pointer is.
  virtual int Clicks() { return 0; }
  virtual void Click() {}
  // Paints the window's second picture (where the capabilities ask for a repaint).
  virtual void PaintWindow() {}
  // Everything the test sent has been handled by the desktop.
  virtual void Sync() {}
  // What the screen shows where nothing of the program is: the desktop as it is now.
  virtual const Image& Shows() const = 0;
  // After the first look: the screen as it was then.
  virtual void SeenFirst(const Image& /*screen*/) {}
  // Keeps img for a failure's message; where it was saved.
  virtual std::string Save(const Image& img, const std::string& what);
};

struct DesktopMaker {
  std::string name;
  std::function<std::unique_ptr<E2eDesktop>()> make;
};

inline void PrintTo(const DesktopMaker& d, std::ostream* os) { *os << d.name; }

// The desktops this program's driver offers (one driver file is linked into each program).
std::vector<DesktopMaker> Desktops();

struct NameOfDesktop {
  std::string operator()(const ::testing::TestParamInfo<DesktopMaker>& info) const {
    return info.param.name;
  }
};

}  // namespace e2e
