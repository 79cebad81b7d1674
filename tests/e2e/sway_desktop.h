// sway as a desktop: a headless sway of its own, a patterned window over the whole output,
// a virtual pointer resting at home, the screen looked at through grim (with sway's
// software cursor in it).
#pragma once

#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/wayland/sway_fixture.h"

namespace e2e {

class SwayDesktop : public E2eDesktop {
 public:
  static constexpr int kHomeX = fixtures::kHome.x, kHomeY = fixtures::kHome.y;
  // The software cursor where the pointer rests at home, and just outside the home box.
  static constexpr Rect kCursorAtHome = fixtures::kCursorAtHome;
  static constexpr Rect kCursorAway = fixtures::kCursorAway;

  // Where saucer frames are looked for, each its own search.
  static std::vector<Rect> Searches();

  SwayDesktop();
  ~SwayDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return sway_->ClientEnv(); }
  Image Grab(const Rect& r) override { return sway_->Grab(r); }
  Image GrabAll() override { return sway_->GrabAll(); }
  void MovePointer(int x, int y) override { client_->MovePointer(x, y); }
  int Clicks() override { return client_->Clicks(); }
  void Click() override { client_->Click(); }
  void Sync() override { client_->Sync(); }
  const Image& Shows() const override { return start_; }

  wltest::SwayServer& sway() { return *sway_; }
  wltest::Compositor& compositor() { return *sway_; }
  // Gone with the test's client, for a compositor that goes away.
  std::unique_ptr<wltest::Client>& client() { return client_; }

 private:
  const Capabilities can_;
  std::unique_ptr<wltest::SwayServer> sway_;
  std::unique_ptr<wltest::Client> client_;
  Image start_;
};

}  // namespace e2e
