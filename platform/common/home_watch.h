// The exit watch's home on a desktop that says where the pointer is only when it moves over
// the program's own surface (a blind X11 overlay, a Wayland overlay): home is the first place
// heard. Where nothing was heard by the time the program asked (the pointer away, or none),
// the program has taken the middle of the screen as home: the first place heard then stands
// for it, and every reading is moved by the difference, so the 50-pixel rule still holds.
#pragma once

#include "platform/port.h"

namespace platform {

class HomeWatch {
 public:
  // Nothing heard in time: `assumed` is what the program takes as home until the pointer is.
  void Assume(CursorPoint assumed);
  // The pointer heard at `at`. True the first time: home is known now (the backend lets the
  // home box through to the windows beneath).
  bool OnSighting(CursorPoint at);
  // The pointer left the program's surface, which lets only the home box through: it is
  // back home.
  void OnLeave();

  bool HomeKnown() const { return known_; }
  // Where the pointer was first heard (meaningful once HomeKnown).
  CursorPoint Home() const { return home_; }
  // Where the program is told the pointer is.
  CursorPoint Reading() const { return reading_; }

 private:
  CursorPoint home_{}, shift_{}, reading_{};
  bool known_ = false, assumed_ = false;
};

}  // namespace platform
