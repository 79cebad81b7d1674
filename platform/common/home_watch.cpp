/*
 * Fixes home at the first sighting; where a home was assumed beforehand, every later reading is
 * shifted so that this sighting lands on the assumed point.
 */
#include "platform/common/home_watch.h"

namespace platform {

void HomeWatch::Assume(CursorPoint assumed) {
  if (known_) return;
  reading_ = assumed;
  assumed_ = true;
}

bool HomeWatch::OnSighting(CursorPoint at) {
  const bool first = !known_;
  if (first) {
    known_ = true;
    home_ = at;
    // Example: assumed (960, 540), first heard at (100, 50): shift is (860, 490), so the first
    // reading is (960, 540).
    if (assumed_) shift_ = CursorPoint{reading_.x - at.x, reading_.y - at.y};
  }
  reading_ = CursorPoint{at.x + shift_.x, at.y + shift_.y};
  return first;
}

void HomeWatch::OnLeave() {
  if (known_) reading_ = CursorPoint{home_.x + shift_.x, home_.y + shift_.y};
}

}  // namespace platform
