// A Wayland compositor as an idle source, through its idle notifier on the first seat: the
// standard ext_idle_notifier_v1 where it is offered, else KDE's org_kde_kwin_idle (all that
// sway 1.7 has). The compositor sends "idle" once the seat has had no input for the time
// asked, and never while a client inhibits idling (a visible video), so nothing here wakes
// on a timer. Once an idle is reported the question is asked anew: the next flight comes
// after a whole idle time of stillness from the end of the last, never from an idle the
// compositor reported before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idle_source.h"

namespace platform::wayland {

// The compositor named by $WAYLAND_DISPLAY; nullptr where it is not set, cannot be reached,
// has no seat or no idle notifier (*why_not says which).
std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not);

// The interface a source opened above asks ("ext_idle_notifier_v1", "org_kde_kwin_idle").
const char* IdleProtocol(const platform::IdleSource& source);

}  // namespace platform::wayland
