// A client that keeps the session from idling, as a video player does: a small window of
// its own, mapped and drawn, with an idle inhibitor on its surface (compositors honour an
// inhibitor while its surface is visible).
#pragma once

#include <memory>

namespace wltest {

class Compositor;

class IdleInhibitor {
 public:
  // Returns once the window is drawn and the inhibitor made.
  explicit IdleInhibitor(const Compositor& server);
  ~IdleInhibitor();
  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

  // The inhibitor goes, the window stays: the session may idle again.
  void Release();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace wltest
