// Runs the program, or a part of it, on the simulated desktop: the harness that tests,
// zaz-sim and the benchmarks share.
#pragma once

#include <functional>

#include "app/unit1.h"
#include "platform/sim/sim_desktop.h"

namespace harness {

class SimRun {
 public:
  // A fresh program on a fresh w x h simulated screen (black until painted).
  SimRun(int width, int height);
  ~SimRun();
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;

  platform::sim::SimDesktop& desk() { return desk_; }

  // The whole program from its entry point; returns its exit status.
  int RunProgram();
  // Only start-up: the application object and Form1 built, FormCreate run; no message loop.
  TForm1& BuildForm();
  // Runs `body` (a leg, a mode) and returns the exit status if it halted, or -1.
  int Run(const std::function<void()>& body);

 private:
  platform::sim::SimDesktop desk_;
};

}  // namespace harness
