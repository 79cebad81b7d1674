// An X11 desktop run by a window manager of its own: a private Xvfb with Composite, a session
// bus, a home and a runtime folder of the test's, the window manager started there and
// waited for until it composites and blends, then an ordinary window of the test's under the
// flight, managed by it. zaz takes its overlay there. One driver for every such desktop
// (compiz, Enlightenment): a desktop is its command line and what it shows by itself.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_desktop.h"
#include "tests/x11/x11_fixture.h"

namespace e2e {

// A window manager on a private Xvfb with a session bus: started, waited for, and stopped
// with everything its session started (found through the bus's address in each process's
// environment, and stopped by its pid).
class WmSession {
 public:
  // `argv`: the window manager's command line; it runs with DISPLAY, HOME, XDG_RUNTIME_DIR
  // and the bus's address of its own, and `env` besides.
  WmSession(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~WmSession();
  WmSession(const WmSession&) = delete;
  WmSession& operator=(const WmSession&) = delete;

  // Waits until the window manager owns the compositing selection and blends; false (with
  // `why`) where it ended or did not within `timeout_ms`.
  bool WaitComposites(int timeout_ms, std::string* why);
  // The session's environment, for a program started in it.
  std::vector<std::string> Env() const;
  xtest::XvfbServer& server() { return *server_; }
  xtest::Screen& screen() { return *screen_; }
  const std::string& log() const { return log_; }

 private:
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::string home_, runtime_, log_, bus_address_;
  pid_t bus_ = -1, wm_ = -1;
  std::string wm_name_;
};

struct WmDesktopCase {
  std::string name;
  std::vector<std::string> argv = {};      // the window manager's command line
  std::vector<std::string> env = {};       // and its environment besides the session's
  std::vector<Rect> shows_by_itself = {};  // what the desktop changes on its own (a clock)
  // The titles of notices the desktop opens at its start, dismissed before the test's
  // window opens.
  std::vector<std::string> notices = {};
};

class X11WmDesktop : public E2eDesktop {
 public:
  // The test's window: under the saucer's flight and the home box, above what a desktop
  // keeps at the bottom of the screen (a shelf, a panel).
  static constexpr Rect kWindow{0, 0, 1920, 1000};

  explicit X11WmDesktop(WmDesktopCase c);
  ~X11WmDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override;
  Image Grab(const Rect& r) override { return session_->screen().Grab(r); }
  Image GrabAll() override { return session_->screen().GrabAll(); }
  void MovePointer(int x, int y) override { session_->screen().MovePointer(x, y); }
  int Clicks() override;
  void Click() override;
  void Sync() override;
  const Image& Shows() const override { return shows_; }

 private:
  const WmDesktopCase case_;
  const Capabilities can_;
  std::unique_ptr<WmSession> session_;
  unsigned long window_ = 0;
  int clicks_ = 0;
  Image shows_;
};

}  // namespace e2e
