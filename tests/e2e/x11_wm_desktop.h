// A desktop of an X window manager's own (compiz, Enlightenment, XFCE's xfwm4, Cinnamon's
// muffin, MATE's marco) as the scenario flies on it: the window manager's session on a
// private Xvfb (x11_wm_fixture.h), a large patterned window framed by it under the flight
// and the pointer's home, the pointer moved and clicked through XTest, the screen read back
// through the test's own connection. Each desktop is a file that names its WindowManager:
// compiz_desktop.cpp, enlightenment_desktop.cpp, xfce_desktop.cpp, cinnamon_desktop.cpp,
// mate_desktop.cpp.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/e2e_desktop.h"
#include "tests/x11/x11_wm_fixture.h"

namespace e2e {

class X11WmDesktop : public E2eDesktop {
 public:
  // Where the window is asked for: under the whole flight and the pointer's home, and,
  // where the desktop keeps a shelf at the bottom, ending above it with room for a frame.
  static constexpr Rect kAskedFor{10, 90, 1880, 970};
  static constexpr int kFrameRoom = 40;

  explicit X11WmDesktop(xtest::WindowManager wm);
  ~X11WmDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return session_->ClientEnv(); }
  Image Grab(const Rect& r) override { return session_->screen().Grab(r); }
  Image GrabAll() override { return session_->screen().GrabAll(); }
  void MovePointer(int x, int y) override { session_->screen().MovePointer(x, y); }
  int Clicks() override;
  void Click() override;
  void Sync() override;
  const Image& Shows() const override { return shows_; }

  xtest::WmSession& session() { return *session_; }
  // Where the window's own pixels are on the screen, as its window manager placed it.
  const Rect& window() const { return window_; }
  // The screen as the desktop shows it now, once it is still: what Shows() gives from now on.
  const Image& LookAgain();

 private:
  const xtest::WindowManager wm_;
  Capabilities can_;
  std::unique_ptr<xtest::WmSession> session_;
  unsigned long id_ = 0;
  Rect window_{};
  int clicks_ = 0;
  Image shows_;
};

}  // namespace e2e
