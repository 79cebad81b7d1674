// What the idle scenario (idle_test.cpp) needs of a desktop beyond its driver: where a
// flight is looked for, how a program there keeps the session from idling, and what else
// of the desktop's the watcher must leave as it found it. One file per desktop (*_idle.cpp)
// gives it, linked into that desktop's program beside its driver.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_desktop.h"

namespace e2e {

// A program that keeps the session from idling while it is there (a video player).
class Inhibitor {
 public:
  virtual ~Inhibitor() = default;
  // It lets go: the session may idle again.
  virtual void Release() = 0;
};

struct IdleDesktop {
  std::string name;
  std::function<std::unique_ptr<E2eDesktop>()> make;
  fixtures::Watch look;  // a flight's saucer frames, and its banner with them
  std::function<std::unique_ptr<Inhibitor>(E2eDesktop&)> inhibit;
  bool inhibitor_unseen = false;  // the inhibitor shows nothing: the screen stays as it was
  // The desktop's own screen saver settings, as text; none where it has none to check.
  std::function<std::string(E2eDesktop&)> settings;
};

inline void PrintTo(const IdleDesktop& d, std::ostream* os) { *os << d.name; }

// The desktop this program's idle file offers.
std::vector<IdleDesktop> IdleDesktops();

}  // namespace e2e
