#include "saver/saver_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/signals.h"
#include "saver/command_line.h"
#include "saver/flight_process.h"
#include "saver/idle_sources.h"
#include "saver/watcher.h"

namespace saver {

int Main(int argc, char** argv) {
  const Command command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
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
    case Command::kFly:
    case Command::kIdle:
      break;
    case Command::kPreview:  // Windows' forms, which this command line never gives
    case Command::kSettings:
      return 1;
  }
  // Before the source opens: a signal that comes while it connects is not lost.
  platform::Signals::Install();
  std::string refusal;
  auto source = ChooseIdleSource(IdleSources(), command.idle_ms, &refusal);
  if (!source) {
    std::fprintf(stderr, "zaz: %s\n", refusal.c_str());
    return 1;
  }
  FlightProcess flights("/proc/self/exe", {argv[0]});
  return Watch(*source, flights, platform::Signals::ReadFd(), stderr);
}

}  // namespace saver
