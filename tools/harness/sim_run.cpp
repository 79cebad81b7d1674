/*
 * Runs the program on a simulated desktop: the constructor installs the desktop before building
 * the application, the destructor undoes those steps in reverse, and Run turns a Halted exception
 * into an exit status.
 */
#include "tools/harness/sim_run.h"

namespace harness {

SimRun::SimRun(int width, int height) : desk_(width, height) {
  platform::Install(&desk_);
  ResetFlightState();
  CreateApplication();
}

SimRun::~SimRun() {
  DestroyApplication();
  ResetFlightState();
  platform::Install(nullptr);
}

int SimRun::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::sim::Halted& h) {
    return h.status;
  }
  // The body returned without halting; any other exception passes out of Run unchanged.
  return -1;
}

int SimRun::RunProgram() {
  return Run([] { ProgramMain(); });
}

TForm1& SimRun::BuildForm() {
  Application->Initialize();
  Application->CreateForm(Form1);
  return *Form1;
}

}  // namespace harness
