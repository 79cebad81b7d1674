// A desktop's own window manager on X, as its session runs it: a private Xvfb with
// Composite, a home, a runtime folder and a session bus of its own, the window manager up
// (and compositing and blending, where it composites), the notices it opens at its start
// dismissed, the background set once it is up (where the root's background shows). Every X window
// manager desktop of the end-to-end scenario (compiz, Enlightenment, XFCE, Cinnamon, MATE) is one
// WindowManager on this.
//
// What the session bus starts on its own (xfconfd, dconf-service, at-spi, efreetd) outlives
// the desktop: it is found through the bus's address in /proc/PID/environ and stopped by pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/x11/x11_fixture.h"

namespace xtest {

struct WindowManager {
  std::string name;                   // for messages: "xfwm4"
  std::vector<std::string> argv;      // started in the session
  std::vector<std::string> env = {};  // its environment besides the session's
  bool composites = true;             // owns _NET_WM_CM_S0 and blends once up
  // Draws a wallpaper of its own over the root (Enlightenment): the session sets no
  // background, and the desktop is taken as it shows.
  bool own_wallpaper = false;
  // What it takes to fade a new background in: the screen is looked at until it is still.
  int settle_ms = 300;
  // The height of the shelf or panel it keeps at the bottom of the screen, whose clock
  // changes by itself: not looked at for stillness, and kept clear of the test's window.
  int shelf = 0;
  // The titles of the notices it opens at its start, each dismissed with Return.
  std::vector<std::string> notices = {};
  // Commands run in the session that turn compositing off and on, where it can switch.
  std::vector<std::string> compositing_off = {}, compositing_on = {};
  // GSettings schemas it cannot start without (it ends on a GLib error where one is missing).
  std::vector<std::string> schemas = {};
};

// What a session of `wm` needs that this machine lacks ("no xfwm4", "no GSettings schema
// org.mate.Marco.general"), or empty.
std::string MissingFor(const WindowManager& wm);

class WmSession {
 public:
  // The background the session sets (hsetroot), where the root's shows: no pixel of the
  // saucer or the banner has it.
  static constexpr std::uint32_t kBackground = 0x2A5D8F;

  // Starts the session; throws where a part of it does not come up.
  explicit WmSession(WindowManager wm, const std::string& screen = "1920x1080x24");
  ~WmSession();
  WmSession(const WmSession&) = delete;
  WmSession& operator=(const WmSession&) = delete;

  XvfbServer& server() { return *server_; }
  Screen& screen() { return *screen_; }
  const WindowManager& wm() const { return wm_; }
  // What the window manager changes on the screen by itself (its shelf's clock).
  std::vector<Rect> ShowsByItself() const;
  // The environment of a program the session starts: the test's own (the sanitizers'
  // options among it) with the session's display, bus and runtime folder, and no Wayland.
  std::vector<std::string> ClientEnv() const;
  // A program run in the session to its end within `timeout_ms`; its exit status, or -1.
  int Run(const std::vector<std::string>& argv, int timeout_ms = 10'000);
  // Compositing turned on or off, and waited for: the selection owned or let go.
  void SetCompositing(bool on);
  bool Compositing();
  // The window manager replaced by a new one of the same (`--replace`), waited for.
  void Replace();
  bool Running();
  // Waits until two grabs of the screen `settle_ms` apart are the same but for what the
  // window manager changes by itself; the last.
  Image Still(int timeout_ms = 15'000);
  const std::string& log() const { return log_; }

 private:
  std::vector<std::string> SessionEnv() const;
  void StartBus();
  void StartWm(const std::vector<std::string>& more);
  void WaitForWm();
  void DismissNotices();
  void SetBackground();
  void StopHelpers();
  void Stop();

  WindowManager wm_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<Screen> screen_;
  std::string home_, runtime_, log_, bus_address_;
  pid_t bus_ = -1, wm_pid_ = -1;
};

}  // namespace xtest
