// KWin as a desktop: a headless KWin of its own, a patterned window over the whole output,
// the test's fake-input pointer resting at home, the screen looked at through KWin's
// screenshots (no cursor in them). KWin offers no screen copy, so zaz flies blind: its white
// and the box it puts back show the window as it is now.
#pragma once

#include <memory>

#include "tests/e2e/e2e_desktop.h"
#include "tests/kde/kwin_fixture.h"

namespace e2e {

class KWinDesktop : public E2eDesktop {
 public:
  // Without `pointer` the seat never has one.
  explicit KWinDesktop(bool pointer = true);
  ~KWinDesktop() override;
  void Start() override;
  const Capabilities& capabilities() const override { return can_; }
  std::vector<std::string> ClientEnv() const override { return kwin_->ClientEnv(); }
  Image Grab(const Rect& r) override { return kwin_->Grab(r); }
  Image GrabAll() override { return kwin_->GrabAll(); }
  void MovePointer(int x, int y) override { client_->MovePointer(x, y); }
  int Clicks() override { return client_->Clicks(); }
  void Click() override { client_->Click(); }
  void Sync() override { client_->Sync(); }
  // From now on zaz's white must show the new picture.
  void PaintWindow() override;
  const Image& Shows() const override { return shows_; }

  wltest::Compositor& compositor() { return *kwin_; }

 private:
  const bool pointer_;
  const Capabilities can_;
  std::unique_ptr<kdetest::KWinServer> kwin_;
  std::unique_ptr<wltest::Client> client_;
  Image shows_;  // what the window shows
};

}  // namespace e2e
