// What the GNOME tests share: a headless GNOME Shell of their own (mutter as the Wayland
// compositor, its Xwayland, one virtual monitor of 1920 x 1080), its screenshots and its
// pointer, all over D-Bus.
//
// mutter takes the lowest free X display from :0 up and has no option to pick one, so the
// process that makes a GnomeShell moves into a mount and network namespace of its own first,
// with a private /tmp (the X sockets and locks), an empty /run/systemd and a system bus of its
// own (gnome-shell dies without one); no other X server can collide with it, and nothing of
// it is seen outside. That needs root (CI runs as root).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/wayland/sway_fixture.h"
#include "tests/x11/x11_fixture.h"

namespace gnometest {

using xtest::Image;
using xtest::Rect;

constexpr int kWidth = 1920, kHeight = 1080;

// The reason a GNOME Shell cannot be had here ("no gnome-shell", "not root"), or empty where
// it can. Tests skip on it by name, and fail under CI=true.
std::string Missing();

class GnomeShell : public wltest::Compositor {
 public:
  // Starts the shell (a start that hangs is killed and tried again) with the overview hidden
  // and notification banners blocked, and opens the test's pointer. Throws where it cannot.
  GnomeShell();
  ~GnomeShell() override;
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  const std::string& runtime_dir() const override { return runtime_dir_; }
  const std::string& socket() const override { return wayland_; }
  const std::string& wayland_display() const { return wayland_; }
  const std::string& x_display() const { return x_display_; }  // ":N", the shell's Xwayland
  const std::string& xauthority() const { return xauthority_; }
  pid_t pid() const override { return pid_; }
  // The shell's Xwayland; -1 where there is none.
  pid_t xwayland_pid() const;
  // Ends the shell and everything it started (its Xwayland among them), as a session
  // ends: SIGTERM to each, then SIGKILL to what is left, whatever `sig` says.
  void Kill() { Stop(); }
  void Kill(int /*sig*/) override { Stop(); }
  // How many starts hung before this one came up.
  int hung_starts() const { return hung_starts_; }

  // This process's environment as a GNOME session's client sees it: WAYLAND_DISPLAY,
  // DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME
  // and the session bus.
  std::vector<std::string> ClientEnv() const override;
  // Points this process at the session (for a client opened in it).
  void UseHere() const override;

  // JavaScript in the shell (org.gnome.Shell.Eval); its result as a string.
  std::string Eval(const std::string& script);
  // What the screen shows in r (org.gnome.Shell.Screenshot), as 0x00RRGGBB.
  Image Grab(const Rect& r) override;
  // Moves the seat's pointer to (x, y), exactly (relative moves from the bottom-right
  // corner, where a move is clamped; the top-left corner would open the overview).
  void MovePointer(int x, int y);
  void Click();

  struct Bus;

 private:
  // One try; false where it did not come up in time.
  bool Start(std::string* why);
  bool StartBuses(const std::vector<std::string>& env, std::string* why);
  bool StartShell(std::vector<std::string> env, std::string* why);
  bool OpenSession(std::string* why);
  void Stop();  // the shell and what it started, by pid

  std::string tmp_, runtime_dir_, home_, log_, wayland_ = "zaz-gnome", x_display_, xauthority_;
  pid_t pid_ = -1, system_bus_ = -1, session_bus_ = -1;
  int hung_starts_ = 0;
  std::unique_ptr<Bus> bus_;
  int pointer_x_ = -1, pointer_y_ = -1;
};

}  // namespace gnometest
