// The X11 root desktop: a private Xvfb with a patterned root and an ordinary window on it,
// the pointer moved through XTest, the screen read back through the test's own connection.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/x11/x11_fixture.h"

namespace e2e {

class X11RootDesktop : public E2eDesktop {
 public:
  static constexpr Rect kWindow{0, 150, 590, 600};  // under the saucer's first legs
  static constexpr int kHomeX = fixtures::kHome.x, kHomeY = fixtures::kHome.y;
  // Where saucer frames are looked for: the window and above it, left of the banner.
  static constexpr Rect kSearch{0, 70, fixtures::kBanner.x, 760};

  // `screen` is the server's width x height x depth.
  explicit X11RootDesktop(std::string screen = "1920x1080x24");
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return server_->ClientEnv(); }
  Image Grab(const Rect& r) override { return screen_->Grab(r); }
  Image GrabAll() override { return screen_->GrabAll(); }
  void MovePointer(int x, int y) override { screen_->MovePointer(x, y); }
  const Image& Shows() const override { return start_; }

  xtest::XvfbServer& server() { return *server_; }
  // Gone with the test's connection, for a server that goes away.
  std::unique_ptr<xtest::Screen>& screen() { return screen_; }
  unsigned long window() const { return window_; }

 private:
  const std::string spec_;
  const Capabilities can_;
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  unsigned long window_ = 0;
  Image start_;
};

}  // namespace e2e
