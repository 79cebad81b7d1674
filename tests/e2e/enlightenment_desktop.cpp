// The scenario on Enlightenment 0.25 with its standard profile (which skips the first-run
// wizard), compositing a private Xvfb with its own compositor over its own wallpaper. Its
// shelf at the bottom shows a clock; on a machine with ACPI but no acpid it opens a notice
// saying so, which the session dismisses.
#include <sys/stat.h>

#include "tests/e2e/x11_wm_desktop.h"

namespace e2e {
namespace {

bool AcpiWithoutAcpid() {
  struct stat st {};
  return stat("/proc/acpi", &st) == 0 && S_ISDIR(st.st_mode) &&
         stat("/var/run/acpid.socket", &st) != 0;
}

}  // namespace

std::vector<DesktopMaker> Desktops() {
  return {{"enlightenment", [] {
             xtest::WindowManager e{.name = "enlightenment",
                                    .argv = {"enlightenment_start", "-profile", "standard"},
                                    .own_wallpaper = true,
                                    .shelf = 80};
             if (AcpiWithoutAcpid()) e.notices = {"ACPI Error"};
             return std::make_unique<X11WmDesktop>(e);
           }}};
}

}  // namespace e2e
