// What the X11 tests and the X benchmarks share: a private Xvfb on a free display and a
// test's own connection to it. Processes, screen images and the saucer's finder are the
// kit's (tests/fixtures), named here as well for the X tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/process.h"
#include "tests/fixtures/screen_image.h"
#include "tests/fixtures/server.h"
#include "tests/fixtures/tool_check.h"

struct _XDisplay;

namespace xtest {

using fixtures::BannerIn;
using fixtures::ChangedOutside;
using fixtures::Child;
using fixtures::EnvWithDisplay;
using fixtures::FindSaucer;
using fixtures::Frames;
using fixtures::Image;
using fixtures::Rect;
using fixtures::RootPattern;
using fixtures::SaucerIn;
using fixtures::Sighting;
using fixtures::WhiteIn;
using fixtures::WindowPattern;

// An Xvfb of its own, on the display it picked itself, listening on local sockets only.
class XvfbServer : public fixtures::Server {
 public:
  explicit XvfbServer(const std::string& screen = "1920x1080x24",
                      const std::vector<std::string>& extra = {});
  ~XvfbServer() override;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const override { return pid_; }
  // Sends `sig` and reaps the server.
  void Kill(int sig) override;
  // This process's environment with DISPLAY set to the server's.
  std::vector<std::string> ClientEnv() const override;

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// A test's own connection to the server.
class Screen {
 public:
  explicit Screen(const std::string& display);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  _XDisplay* display() const { return display_; }
  unsigned long root() const { return root_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Makes RootPattern the root's background, so that it also comes back on exposure.
  void PaintRoot();
  // Maps an ordinary window with WindowPattern as its background, placed at r (a window
  // manager keeps it there and frames it around r).
  unsigned long MapWindow(const Rect& r);
  // Repaints the root and every window from their backgrounds.
  void Repaint();
  // What the screen shows (plain GetImage, so independent of the backend's transfers).
  Image Grab(const Rect& r);
  Image GrabAll() { return Grab(Rect{0, 0, width_, height_}); }
  // Moves the pointer through XTest.
  void MovePointer(int x, int y);
  // The next MapNotify of a window other than `except` among the root's children, within
  // `timeout_ms`; 0 if none came.
  unsigned long WaitForMap(unsigned long except, int timeout_ms);
  // Asks for the root's substructure notifications (before WaitForMap).
  void WatchRoot();
  // The system's close command to a window.
  void SendClose(unsigned long window);

 private:
  std::vector<unsigned long> windows_;
  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace xtest
