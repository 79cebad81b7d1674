// Watches a flight mode through its observer: the legs each turn or cycle calls and the
// state at its end, and lets a test script the random draws of the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/unit1.h"
#include "modes/flight_observer.h"

// One turn of wander mode or one cycle of chase mode, as it ended.
struct Pass {
  std::vector<modes::LegCall> legs;
  std::int32_t Delay = 0, PosX = 0, PosY = 0, BackSize = 0;
  std::uint32_t seed = 0;  // RandomSeed at its end
};

class FlightRecorder : public modes::FlightObserver {
 public:
  FlightRecorder() { modes::Observer = this; }
  ~FlightRecorder() override { modes::Observer = nullptr; }
  FlightRecorder(const FlightRecorder&) = delete;
  FlightRecorder& operator=(const FlightRecorder&) = delete;

  void Leg(const modes::LegCall& call) override { current.legs.push_back(call); }
  void TurnEnd(std::int32_t Delay) override { End(Delay); }
  void CycleEnd(std::int32_t Delay) override { End(Delay); }

  std::vector<Pass> passes;
  Pass current;  // legs called since the last end (a turn whose leg halted stays here)
  // Runs after each end, with the number of the pass that ended.
  std::function<void(int)> after;

 private:
  void End(std::int32_t Delay) {
    current.Delay = Delay;
    current.PosX = PosX;
    current.PosY = PosY;
    current.BackSize = BackSize;
    current.seed = RandomSeed;
    passes.push_back(std::move(current));
    current = {};
    if (after) after(int(passes.size()) - 1);
  }
};

// The first seed from which RandomBelow(n) gives `want` for each (n, want) in turn; a
// want of -1 takes any value.
inline std::uint32_t SeedFor(std::initializer_list<std::pair<int, int>> draws) {
  const std::uint32_t saved = RandomSeed;
  for (std::uint32_t s = 0;; ++s) {
    RandomSeed = s;
    bool ok = true;
    for (const auto& [n, want] : draws)
      if (RandomBelow(n) != want && want >= 0) {
        ok = false;
        break;
      }
    if (ok) {
      RandomSeed = saved;
      return s;
    }
  }
}

// Draws made from `from` to reach `to` (up to `limit`; -1 if it is not reached).
inline int DrawsBetween(std::uint32_t from, std::uint32_t to, int limit = 16) {
  const std::uint32_t saved = RandomSeed;
  RandomSeed = from;
  int n = 0;
  while (RandomSeed != to && n <= limit) {
    RandomBelow(1);
    ++n;
  }
  RandomSeed = saved;
  return n <= limit ? n : -1;
}
