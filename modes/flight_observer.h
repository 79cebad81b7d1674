// A window onto the flight modes for tools and tests: which leg each turn or cycle calls,
// with what, and where the saucer is when it is done. The program installs none; the
// modes only report to it and never ask it anything.
#pragma once

#include <cstdint>

namespace modes {

// One call of a move routine, with the values it is given: X and Y as passed, BackSize as
// the set-up left it.
struct LegCall {
  const char* leg;  // "MoveStop", "MoveRight", "MoveUp" or "MoveLeft"
  std::int32_t X, Y, Steps, BackSize, Delay;
};

class FlightObserver {
 public:
  virtual ~FlightObserver() = default;
  // Just before a move routine is called.
  virtual void Leg(const LegCall&) {}
  // A wander turn has flown its leg or none, before the loop tests ExitRequested.
  virtual void TurnEnd(std::int32_t /*Delay*/) {}
  // A chase cycle has flown its legs; CursorSample is the cycle's sample.
  virtual void CycleEnd(std::int32_t /*Delay*/) {}
};

// The observer in use; null in the program.
inline FlightObserver* Observer = nullptr;

}  // namespace modes
