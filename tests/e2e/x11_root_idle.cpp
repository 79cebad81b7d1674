// The idle scenario on the X11 root: a client that suspends X's screen saver inhibits, and
// the server's own screen saver time must be as it was once the watcher has gone.
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/e2e/idle_desktop.h"
#include "tests/e2e/x11_root_desktop.h"
#include "tests/fixtures/idle_watch.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace e2e {
namespace {

class ScreenSaverSuspended : public Inhibitor {
 public:
  explicit ScreenSaverSuspended(const std::string& display)
      : player_(XOpenDisplay(display.c_str())) {
    if (!player_) throw std::runtime_error("cannot open " + display);
    XScreenSaverSuspend(player_, True);
    XSync(player_, False);
  }
  ~ScreenSaverSuspended() override { XCloseDisplay(player_); }
  void Release() override {
    XScreenSaverSuspend(player_, False);
    XSync(player_, False);
  }

 private:
  Display* player_;
};

X11RootDesktop& Root(E2eDesktop& d) { return dynamic_cast<X11RootDesktop&>(d); }

std::string ServerTimeout(E2eDesktop& d) {
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(Root(d).screen()->display(), &timeout, &interval, &blanking, &exposures);
  return "timeout " + std::to_string(timeout);
}

}  // namespace

std::vector<IdleDesktop> IdleDesktops() {
  IdleDesktop root;
  root.name = "x11_root";
  root.make = [] { return std::make_unique<X11RootDesktop>(); };
  // The window and above it, and the banner beside them.
  root.look = {{0, 70, 1400, 760},
               {{X11RootDesktop::kWindow, X11RootDesktop::kSearch}},
               2,
               fixtures::kSlackMs,
               10};
  root.inhibit = [](E2eDesktop& d) -> std::unique_ptr<Inhibitor> {
    return std::make_unique<ScreenSaverSuspended>(Root(d).server().display());
  };
  root.inhibitor_unseen = true;
  root.settings = ServerTimeout;
  return {root};
}

}  // namespace e2e
