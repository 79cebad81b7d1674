// Weston as a desktop, with its Xwayland: a headless Weston of its own, the test's X window
// made full screen on its Xwayland, the pointer moved by XTest relative motion there, the
// screen looked at through Weston's screenshooter. Weston offers no layer shell, so zaz
// flies the X11 overlay on the Xwayland, blind; it takes its home from the pointer's first
// motion, the first it can know of where the pointer rests.
#pragma once

#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/weston/weston_fixture.h"

namespace e2e {

class WestonDesktop : public E2eDesktop {
 public:
  // Weston's panel, its clock changing by itself.
  static constexpr Rect kPanel{0, 0, 1920, 40};

  WestonDesktop();
  ~WestonDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return weston_->ClientEnv(); }
  Image Grab(const Rect& r) override { return weston_->Grab(r); }
  Image GrabAll() override { return weston_->GrabAll(); }
  void MovePointer(int x, int y) override { client_->MovePointer(x, y); }
  int Clicks() override { return client_->Clicks(); }
  void Click() override { client_->Click(); }
  void Sync() override;
  const Image& Shows() const override { return shows_; }

  westontest::WestonServer& weston() { return *weston_; }
  // Gone with the test's X client, for an Xwayland that goes away.
  std::unique_ptr<westontest::XClient>& client() { return client_; }
  // Weston's desktop as it showed before the test's window opened.
  const Image& bare() const { return bare_; }

 private:
  const Capabilities can_;
  std::unique_ptr<westontest::WestonServer> weston_;
  std::unique_ptr<westontest::XClient> client_;
  Image shows_, bare_;
};

}  // namespace e2e
