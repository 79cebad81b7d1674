// zaz: a flying saucer over the desktop. With no argument it flies at once; the options
// (the screen saver's --idle, --help, --version, the screen-saver daemons' --root and
// --window-id, and Windows' /s, /p, /c) are the saver room's.
#include <optional>

#include "app/unit1.h"
#include "platform/port.h"
#if ZAZ_SAVER
#include "saver/saver_main.h"
#endif
#if ZAZ_WINDOWS_SAVER
#include "saver/windows_main.h"
#endif

#if ZAZ_WINDOWS_SAVER
namespace {

// The program, on the desktop the saver room installed.
[[noreturn]] void Fly() {
  CreateApplication();
  ProgramMain();
}

}  // namespace
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if ZAZ_WINDOWS_SAVER
  // As zaz.exe or zaz.scr, Windows' forms decide, no argument included.
  return saver::WindowsMain(argc, argv, Fly);
#endif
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
