#include "saver/windows_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/design.h"
#include "platform/port.h"
#include "platform/win32/saver_calls.h"
#include "platform/win32/win32_preview.h"
#include "saver/command_line.h"

#ifndef ZAZ_VERSION
#define ZAZ_VERSION "unknown"
#endif

namespace saver {

namespace {

// The preview: the whole flight, scaled into the host's window, for as long as it lives.
int Preview(std::uint64_t host, void (*fly)()) {
  std::string error;
  bool host_gone = false;
  auto preview = platform::win32::Preview::Open(host, design::kFlightWidth, design::kFlightHeight,
                                                &error, &host_gone);
  // A window gone before the preview began is the host's ending, as is its going later.
  if (host_gone) return 0;
  if (!preview) {
    // Nothing is shown outside the host's window, not even a message box.
    std::fprintf(stderr, "zaz: %s\n", error.c_str());
    return 1;
  }
  platform::Install(preview.release());  // lives until the process ends
  fly();
  return 0;
}

}  // namespace

int WindowsMain(int argc, char** argv, void (*fly)()) {
  const bool as_scr = IsScreenSaverFile(platform::win32::ProgramFile());
  const Command command =
      ParseWindowsCommandLine(std::vector<std::string>(argv + 1, argv + argc), as_scr);
  switch (command.kind) {
    case Command::kFly:
      platform::InstallDesktop();
      fly();
      return 0;
    case Command::kPreview:
      return Preview(command.window, fly);
    case Command::kSettings:
      platform::win32::ShowMessage(
          command.window, "zaz " ZAZ_VERSION "\n\nzaz has no settings: it flies as it is.", false);
      return 0;
    case Command::kRefused:
    default:
      std::fprintf(stderr, "zaz: %s\n", command.refusal.c_str());
      platform::win32::ShowMessage(0, command.refusal, true);
      return 1;
  }
}

}  // namespace saver
