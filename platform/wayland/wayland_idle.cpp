/*
 * Waits on its own Wayland connection for the compositor to report one seat idle. OpenIdleSource
 * connects to $WAYLAND_DISPLAY and Bind collects a seat and an idle notifier in one registry
 * roundtrip, keeping the standard notifier where both are offered. WaitIdle arms one notification
 * object, then turns libwayland's prepare_read, poll, read_events and dispatch cycle over the
 * display socket and the caller's wake fd. The listeners only set idle_, which the loop checks
 * between dispatches. An idle answer disarms, so the next WaitIdle starts a fresh count; the
 * object owns the connection and disconnects it when destroyed.
 */
#include "platform/wayland/wayland_idle.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocols/ext-idle-notify-v1-client-protocol.h"
#include "protocols/idle-client-protocol.h"

namespace platform::wayland {

namespace {

class CompositorIdle : public platform::IdleSource {
 public:
  // Both protocols take the timeout as 32-bit milliseconds, so it is clamped: -5 becomes 0, and
  // 2^33 becomes UINT32_MAX.
  CompositorIdle(wl_display* display, std::int64_t idle_ms)
      : display_(display),
        idle_ms_(std::uint32_t(std::clamp<std::int64_t>(idle_ms, 0, UINT32_MAX))) {}
  ~CompositorIdle() override;
  bool Bind(std::string* why_not);
  platform::IdleEvent WaitIdle(int wake_fd) override;
  const char* protocol() const {
    // Meaningful after a successful Bind, which leaves at most one of the two notifiers bound.
    return notifier_ ? ext_idle_notifier_v1_interface.name : org_kde_kwin_idle_interface.name;
  }

 private:
  // Each interface is bound at version 1, whatever version the compositor announces.
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static void Idled(void* data, ext_idle_notification_v1*) {
    static_cast<CompositorIdle*>(data)->idle_ = true;
  }
  static void Resumed(void* data, ext_idle_notification_v1*) {
    static_cast<CompositorIdle*>(data)->idle_ = false;
  }
  static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<CompositorIdle*>(data)->idle_ = true;
  }
  static void KdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<CompositorIdle*>(data)->idle_ = false;
  }
  static const wl_registry_listener kRegistryListener;
  static const ext_idle_notification_v1_listener kNotificationListener;
  static const org_kde_kwin_idle_timeout_listener kTimeoutListener;

  void Arm();
  void Disarm();
  // Nonzero once the connection has hit a fatal or protocol error, after which no event will come.
  bool Gone() const { return wl_display_get_error(display_) != 0; }

  wl_display* display_;
  std::uint32_t idle_ms_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  // The question in flight: one of the two, while a wait has not yet been answered.
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* timeout_ = nullptr;
  bool idle_ = false;
};

const wl_registry_listener CompositorIdle::kRegistryListener = {
    .global = Global,
    .global_remove = GlobalRemove,
};
const ext_idle_notification_v1_listener CompositorIdle::kNotificationListener = {
    .idled = Idled,
    .resumed = Resumed,
};
const org_kde_kwin_idle_timeout_listener CompositorIdle::kTimeoutListener = {
    .idle = KdeIdle,
    .resumed = KdeResumed,
};

void CompositorIdle::Global(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t) {
  auto* self = static_cast<CompositorIdle*>(data);
  // Every seat's input counts where a compositor has several; the first is asked.
  if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0)
    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
    self->notifier_ = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
    self->kde_idle_ = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}

bool CompositorIdle::Bind(std::string* why_not) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The roundtrip returns only after the compositor has answered, so every global it announced has
  // reached Global by then.
  if (wl_display_roundtrip(display_) < 0) {
    *why_not = "the compositor closed the connection";
    return false;
  }
  // This comes before the seat check, so a compositor lacking both notifiers and a seat reports
  // the missing notifiers.
  if (!notifier_ && !kde_idle_) {
    *why_not = "the compositor offers neither";
    return false;
  }
  if (!seat_) {
    *why_not = "the compositor has no seat";
    return false;
  }
  // The standard notifier where both are there: KDE's is the older, kept for the others.
  if (notifier_ && kde_idle_) {
    // Arm and protocol() would pick notifier_ anyway; this frees the object that would go unused.
    org_kde_kwin_idle_destroy(kde_idle_);
    kde_idle_ = nullptr;
  }
  return true;
}

CompositorIdle::~CompositorIdle() {
  // Request objects go first, then the globals they were made from, and the connection that every
  // proxy lives on goes last.
  Disarm();
  if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
  if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

// A notification object counts from its creation: stillness before it does not count.
void CompositorIdle::Arm() {
  // A question still in flight, as after a kWoken return, keeps counting from when it was made,
  // and idle_ keeps whatever its events set.
  if (notification_ || timeout_) return;
  idle_ = false;
  if (notifier_) {
    notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, idle_ms_, seat_);
    ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
  } else {
    timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, idle_ms_);
    org_kde_kwin_idle_timeout_add_listener(timeout_, &kTimeoutListener, this);
  }
}

void CompositorIdle::Disarm() {
  // KDE's timeout object is ended with its release request, the standard one with destroy.
  if (notification_) ext_idle_notification_v1_destroy(notification_);
  if (timeout_) org_kde_kwin_idle_timeout_release(timeout_);
  notification_ = nullptr;
  timeout_ = nullptr;
  idle_ = false;
}

platform::IdleEvent CompositorIdle::WaitIdle(int wake_fd) {
  Arm();
  for (;;) {
    // prepare_read refuses while events wait in the queue; they are dispatched first, so idle_
    // reflects them before any blocking.
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) return platform::IdleEvent::kDesktopGone;
    // A successful prepare_read must be matched by read_events or cancel_read, so each early
    // return cancels it.
    if (idle_) {
      wl_display_cancel_read(display_);
      Disarm();
      return platform::IdleEvent::kIdle;
    }
    // A full socket waits for the compositor to read; anything else is its end.
    const bool flushed = wl_display_flush(display_) >= 0;
    if (!flushed && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return platform::IdleEvent::kDesktopGone;
    }
    // POLLOUT is asked only when the flush left bytes behind, so the loop comes round and flushes
    // again once the socket drains.
    const short want = short(POLLIN | (flushed ? 0 : POLLOUT));
    pollfd fds[2] = {{wl_display_get_fd(display_), want, 0}, {wake_fd, POLLIN, 0}};
    // No timeout: only the compositor or the wake fd ends the wait. On EINTR the read is cancelled
    // and the loop prepares again.
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display_);
      if (errno == EINTR) continue;
      return platform::IdleEvent::kDesktopGone;
    }
    // Only a readable socket is read; otherwise the prepared read is cancelled, keeping the
    // pairing.
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display_) < 0) return platform::IdleEvent::kDesktopGone;
    } else {
      wl_display_cancel_read(display_);
    }
    // Listeners run here and may set idle_, which the next pass returns. If the wake fd fired in
    // the same pass, kWoken wins; the notification stays armed with idle_ true, so the next
    // WaitIdle reports kIdle at once.
    if (wl_display_dispatch_pending(display_) < 0 || Gone())
      return platform::IdleEvent::kDesktopGone;
    // The wake fd is not read here; while it stays readable, every wait returns kWoken at once.
    if (fds[1].revents) return platform::IdleEvent::kWoken;
    // Hung up with nothing more to read: the compositor has gone.
    if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN))
      return platform::IdleEvent::kDesktopGone;
  }
}

}  // namespace

std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // An empty name counts as unset.
  if (!name || !*name) {
    *why_not = "WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  wl_display* display = wl_display_connect(name);
  if (!display) {
    *why_not = std::string("cannot connect to the compositor at \"") + name + "\"";
    return nullptr;
  }
  auto source = std::make_unique<CompositorIdle>(display, idle_ms);
  // On failure the source is destroyed here, and its destructor closes the connection.
  if (!source->Bind(why_not)) return nullptr;
  return source;
}

const char* IdleProtocol(const platform::IdleSource& source) {
  const auto* wayland = dynamic_cast<const CompositorIdle*>(&source);
  // Sources of any other kind get the empty string.
  return wayland ? wayland->protocol() : "";
}

}  // namespace platform::wayland
