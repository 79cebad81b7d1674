// The one file that sees every desktop's idle source.
#include "saver/idle_sources.h"

#include <iterator>

#if ZAZ_GNOME_IDLE
#include "platform/gnome/gnome_idle.h"
#endif
#if ZAZ_X11_IDLE
#include "platform/x11/x11_idle.h"
#endif
#if ZAZ_WAYLAND_IDLE
#include "platform/wayland/wayland_idle.h"
#endif

namespace saver {

namespace {

// GNOME first: on GNOME's Wayland session the compositor offers no idle protocol, and on
// its X11 session its own idle monitor knows of its inhibitors, which X's does not.
// A Wayland compositor's notifier before X11's extension: a Wayland session's DISPLAY is
// Xwayland, which sees only its own clients' input.
const IdleSourceRow kRows[] = {
#if ZAZ_GNOME_IDLE
    {"GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus)",
     platform::gnome::OpenIdleSource},
#else
    {"GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus)", nullptr},
#endif
#if ZAZ_WAYLAND_IDLE
    {"the Wayland compositor's idle notifier (ext_idle_notifier_v1 or org_kde_kwin_idle)",
     platform::wayland::OpenIdleSource},
#else
    {"the Wayland compositor's idle notifier (ext_idle_notifier_v1 or org_kde_kwin_idle)", nullptr},
#endif
#if ZAZ_X11_IDLE
    {"X11's screen saver extension (MIT-SCREEN-SAVER)", platform::x11::OpenIdleSource},
#else
    {"X11's screen saver extension (MIT-SCREEN-SAVER)", nullptr},
#endif
};

}  // namespace

std::span<const IdleSourceRow> IdleSources() { return kRows; }

}  // namespace saver
