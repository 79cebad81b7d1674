// zaz: a flying saucer over the desktop. With no argument it flies at once; the options
// (the screen saver's --idle, --help, --version) are the saver room's. zaz.exe takes no
// command line yet: Windows starts a screen saver with its own options.
#include <optional>

#include "app/unit1.h"
#include "platform/port.h"
#if ZAZ_SAVER
#include "saver/saver_main.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if ZAZ_SAVER
  if (argc > 1) {
    const std::optional<int> ended = saver::Main(argc, argv);
    if (ended) return *ended;
  }
#endif
  // The saver room installs a host's window as the desktop (a daemon's --root, --window-id).
  if (!platform::Installed()) platform::InstallDesktop();
  CreateApplication();
  ProgramMain();
}
