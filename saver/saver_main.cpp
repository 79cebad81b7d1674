/*
 * Turns the arguments and $XSCREENSAVER_WINDOW into a Command and carries it out. Help, version
 * and refusals print and give an exit status. A host window is installed as the desktop before
 * returning nothing, so the caller flies on it. --idle picks the first idle source that opens and
 * runs the watcher, whose flights rerun this same binary.
 */
#include "saver/saver_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/design.h"
#include "platform/posix/signals.h"
#include "platform/x11/x11_host_window.h"
#include "saver/command_line.h"
#include "saver/flight_process.h"
#include "saver/idle_sources.h"
#include "saver/watcher.h"

namespace saver {

namespace {

// The host's window as the desktop, the flight's whole area shown in it.
bool InstallHostWindow(std::uint32_t window) {
  const char* display = std::getenv("DISPLAY");
  std::string error;
  // An empty DISPLAY is refused just as an unset one.
  if (!display || !*display) {
    std::fprintf(stderr, "zaz: DISPLAY is not set, so there is no window 0x%x to fly in\n",
                 unsigned(window));
    return false;
  }
  auto host = platform::x11::HostWindow::Open(display, window, design::kFlightWidth,
                                              design::kFlightHeight, &error);
  if (!host) {
    std::fprintf(stderr, "zaz: %s\n", error.c_str());
    return false;
  }
  platform::Signals::Install();
  // Ownership of the host window passes to the platform here.
  platform::Install(host.release());
  return true;
}

}  // namespace

std::optional<int> Main(int argc, char** argv) {
  const Command command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                           std::getenv("XSCREENSAVER_WINDOW"));
  switch (command.kind) {
    case Command::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case Command::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case Command::kRefused:
      std::fprintf(stderr, "zaz: %s\n", command.refusal.c_str());
      return 1;
    case Command::kHosted:
      if (!InstallHostWindow(command.window)) return 1;
      // Nothing: the caller flies, now on the installed host window.
      return std::nullopt;
    case Command::kFly:
      return std::nullopt;
    case Command::kIdle:
      break;
  }
  // Before the source opens: a signal that comes while it connects is not lost.
  platform::Signals::Install();
  std::string refusal;
  auto source = ChooseIdleSource(IdleSources(), command.idle_ms, &refusal);
  if (!source) {
    std::fprintf(stderr, "zaz: %s\n", refusal.c_str());
    return 1;
  }
  // Only the program's name, so each flight starts with no argument and flies at once.
  FlightProcess flights("/proc/self/exe", {argv[0]});
  return Watch(*source, flights, platform::Signals::ReadFd(), stderr);
}

}  // namespace saver
