// GNOME Shell as a desktop: a headless shell of its own, the program started as a GNOME
// session starts its programs (WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of the shell's
// Xwayland), a patterned Wayland window beside the desktop, the pointer resting at home, the
// screen looked at through the shell's screenshots. GNOME offers no layer shell, so zaz
// flies the X11 overlay there, blind.
#pragma once

#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/gnome/gnome_fixture.h"

namespace e2e {

class GnomeDesktop : public E2eDesktop {
 public:
  // The pointer's rest, away from the flight, and the move that ends a flight.
  static constexpr Point kHome{1700, 200};
  static constexpr Point kAway{kHome.x - 300, kHome.y + 300};
  // The top bar: its clock changes on its own.
  static constexpr Rect kTopBar{0, 0, 1920, 40};
  // Where frames are looked for over the desktop: clear of the top bar, the window (and the
  // banner over it) and the cursor at home.
  static constexpr Rect kOverDesktop[] = {{0, 40, 450, 855}, {450, 40, 1240, 220}};

  GnomeDesktop();
  ~GnomeDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return shell_->ClientEnv(); }
  Image Grab(const Rect& r) override { return shell_->Grab(r); }
  Image GrabAll() override { return shell_->GrabAll(); }
  void MovePointer(int x, int y) override { shell_->MovePointer(x, y); }
  void Sync() override { client_->Sync(); }
  // From now on the saucer's white shows the window as it is now.
  void PaintWindow() override;
  const Image& Shows() const override { return shows_; }
  void SeenFirst(const Image& screen) override;
  // Beside the test: its /tmp is private.
  std::string Save(const Image& img, const std::string& what) override;

  // Where frames are looked for over the desktop (the first look) and over the window (the
  // look after the repaint), all at once.
  Look Everywhere() const;
  gnometest::GnomeShell& shell() { return *shell_; }
  // Gone with the test's client, for a session that goes away.
  std::unique_ptr<wltest::Client>& client() { return client_; }

 private:
  const Capabilities can_;
  std::unique_ptr<gnometest::GnomeShell> shell_;
  std::unique_ptr<wltest::Client> client_;
  Image shows_;
};

}  // namespace e2e
