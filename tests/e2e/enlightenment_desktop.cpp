// The scenario on Enlightenment 0.25 with its standard profile (which skips the first-run
// wizard), compositing a private Xvfb with its own compositor. Its shelf's clock changes by
// itself; on a machine with ACPI but no acpid it opens a notice saying so, which the test
// dismisses.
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
  return {
      {"enlightenment", [] {
         WmDesktopCase c{"enlightenment", {"enlightenment_start", "-profile", "standard"}};
         c.shows_by_itself = {{0, X11WmDesktop::kWindow.h, 1920, 1080 - X11WmDesktop::kWindow.h}};
         if (AcpiWithoutAcpid()) c.notices = {"ACPI Error"};
         return std::make_unique<X11WmDesktop>(c);
       }}};
}

}  // namespace e2e
