// Weston 10 as the tests run it: headless, drawn by pixman, in a runtime folder of its own,
// with or without its Xwayland (started on the first X connection). The screen is looked at
// through weston-screenshooter (the screenshooter is offered with --debug); the pointer is
// the Xwayland's, moved through XTest relative motion only: an absolute move (XTest's
// absolute motion, XWarpPointer) makes Weston 10's Xwayland 22.1 crash, taking every X
// client with it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/screen_image.h"
#include "tests/fixtures/server.h"
#include "tests/x11/x11_fixture.h"

namespace westontest {

using fixtures::Image;
using fixtures::Rect;

inline constexpr int kWidth = 1920, kHeight = 1080;

// What this machine lacks for the Weston tests ("no weston"), or nothing.
std::string Missing(bool xwayland);

class WestonServer : public fixtures::Server {
 public:
  explicit WestonServer(bool xwayland);
  ~WestonServer() override;
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  pid_t pid() const override { return pid_; }
  void Kill(int sig) override;
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR of this Weston, and its Xwayland's DISPLAY where it
  // has one (the sanitizers' options of this process kept).
  std::vector<std::string> ClientEnv() const override;
  // ":N", where Weston listens for X clients; empty without Xwayland.
  const std::string& x_display() const { return x_display_; }
  // The Xwayland it started, once an X client has connected; -1 before.
  pid_t XwaylandPid() const;
  // The screen as Weston composes it.
  Image Grab(const Rect& r);
  Image GrabAll() { return Grab(Rect{0, 0, kWidth, kHeight}); }
  const std::string& log() const { return log_; }

 private:
  std::string runtime_, log_, x_display_;
  pid_t pid_ = -1;
};

// A test's X client of the Xwayland: a window over the whole output, the pointer moved by
// relative motion from where the server says it is.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  // An ordinary window with the window pattern, maximised, which counts the button presses
  // it gets.
  void OpenWindow();
  void MovePointer(int x, int y);
  void Click();
  int Clicks();
  void Sync();

 private:
  std::unique_ptr<xtest::Screen> screen_;
  unsigned long window_ = 0;
  int clicks_ = 0;
};

}  // namespace westontest
