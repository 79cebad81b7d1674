// What the screen saver's watcher (saver/) asks of a desktop: "tell me when the session has
// been idle this long". Each desktop answers through its own source beside its backend
// (X11's screen saver extension, a Wayland compositor's idle notifier, GNOME's idle
// monitor); the watcher knows only this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class IdleEvent {
  kIdle,         // the session has been idle for the source's time, and may idle
  kDesktopGone,  // the desktop went away (the server or the compositor ended)
  kWoken,        // the wake-up descriptor became readable (a signal came)
};

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Blocks until the session has been idle for the time the source was opened with (at
  // once where it already has) or until `wake_fd` is readable, which it polls beside the
  // desktop's connection but never reads. Idle and activity are the desktop's events: no
  // timer of its own wakes it. While the session is inhibited from idling (a video, a
  // presentation) it does not report idle.
  virtual IdleEvent WaitIdle(int wake_fd) = 0;
};

// Opens a source that reports idle after `idle_ms` without input. Where the desktop does
// not offer it: nullptr, and `*why_not` says what was missing ("DISPLAY is not set").
using OpenIdleSource = std::unique_ptr<IdleSource> (*)(std::int64_t idle_ms, std::string* why_not);

}  // namespace platform
