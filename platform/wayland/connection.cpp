#include "platform/wayland/connection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>

#include "platform/posix/poll.h"
#include "platform/posix/signals.h"
#include "platform/wayland/tuning.h"
#include "protocols/viewporter-client-protocol.h"
#include "protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "protocols/wlr-screencopy-unstable-v1-client-protocol.h"
#include "protocols/xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// A kind of global: the versions the backend can bind it at, and the slot it is kept in
// (none: there may be many, each handed on as it comes).
struct Global {
  const wl_interface* interface;
  std::uint32_t min, max;
  bool (*taken)(const Globals&);
  void (*take)(Globals&, void* proxy, std::uint32_t version);
};

template <auto slot, auto version = nullptr>
Global Row(const wl_interface& interface, std::uint32_t min, std::uint32_t max) {
  return Global{&interface, min, max, [](const Globals& g) { return g.*slot != nullptr; },
                [](Globals& g, void* proxy, std::uint32_t v) {
                  g.*slot = static_cast<std::remove_reference_t<decltype(g.*slot)>>(proxy);
                  if constexpr (!std::is_null_pointer_v<decltype(version)>) g.*version = v;
                }};
}

// The highest version of each is the highest whose events the listeners know.
std::span<const Global> Kinds() {
  static const Global kinds[] = {
      // 3 brings buffer scales, 4 damage in buffer pixels.
      Row<&Globals::compositor, &Globals::compositor_version>(wl_compositor_interface, 1, 4),
      Row<&Globals::subcompositor>(wl_subcompositor_interface, 1, 1),
      Row<&Globals::viewporter>(wp_viewporter_interface, 1, 1),
      Row<&Globals::shm>(wl_shm_interface, 1, 1),
      Row<&Globals::seat>(wl_seat_interface, 1, 5),
      Row<&Globals::layer_shell>(zwlr_layer_shell_v1_interface, 1, 1),
      // 3 lists every buffer offered before the copy.
      Row<&Globals::screencopy, &Globals::screencopy_version>(zwlr_screencopy_manager_v1_interface,
                                                              1, 3),
      Row<&Globals::xdg_outputs>(zxdg_output_manager_v1_interface, 1, 3),
      Global{&wl_output_interface, 1, 2, nullptr, nullptr},
  };
  return kinds;
}

}  // namespace

const wl_registry_listener Connection::kRegistryListener = {
    .global = &Connection::OnGlobal, .global_remove = &Connection::OnGlobalRemove};

bool Connection::Connect(const char* display, const Options& options, std::string* error,
                         Refusal* refusal) {
  const std::string named = display ? display : (std::getenv("WAYLAND_DISPLAY") ?: "");
  *refusal = Refusal::kNoCompositor;
  // libwayland's own messages would make a second line: CheckConnection says what happened.
  wl_log_set_handler_client([](const char*, va_list) {});
  display_ = wl_display_connect(display);
  if (!display_) {
    *error = "cannot connect to the Wayland compositor \"" + named + "\"";
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs and the seat say of themselves. A compositor that
  // answers nothing is no way out to X11 either.
  *refusal = Refusal::kCannotOverlay;
  if (!Answered() || !Answered()) {
    *error = "the Wayland compositor \"" + named + "\" did not answer within " +
             std::to_string(kReplyWaitUs / 1'000'000) + " s";
    return false;
  }
  std::string missing;
  if (!globals.layer_shell)
    missing = "layer shell (zwlr_layer_shell_v1)";
  else if (!globals.compositor || !globals.shm)
    missing = "surfaces in shared memory";
  if (!missing.empty()) {
    *error = "the Wayland compositor \"" + named + "\" offers no " + missing +
             ", so zaz cannot draw over its windows";
    return false;
  }
  if (globals.viewporter && !options.tiles) {
    wp_viewporter_destroy(globals.viewporter);
    globals.viewporter = nullptr;
  }
  // Without a copy of the screen the overlay flies blind.
  if (globals.screencopy && !options.screen_copy) {
    zwlr_screencopy_manager_v1_destroy(globals.screencopy);
    globals.screencopy = nullptr;
  }
  return true;
}

void Connection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version) {
  auto& conn = *static_cast<Connection*>(data);
  for (const Global& kind : Kinds()) {
    if (std::strcmp(interface, kind.interface->name) != 0) continue;
    if (version < kind.min || (kind.taken && kind.taken(conn.globals))) return;
    // The screen is the layout of the outputs there were at the start.
    if (!kind.take && conn.outputs_fixed) return conn.EndSoon();
    const std::uint32_t bound = std::min(version, kind.max);
    void* proxy = wl_registry_bind(registry, name, kind.interface, bound);
    if (!kind.take) return conn.hooks_.OutputAdded(name, static_cast<wl_output*>(proxy));
    kind.take(conn.globals, proxy, bound);
    return conn.hooks_.Bound(*kind.interface);
  }
}

void Connection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  static_cast<Connection*>(data)->hooks_.GlobalRemoved(name);
}

void Connection::Close() {
  if (!display_) return;
  Globals& g = globals;
  if (g.seat) wl_seat_destroy(g.seat);
  if (g.screencopy) zwlr_screencopy_manager_v1_destroy(g.screencopy);
  if (g.xdg_outputs) zxdg_output_manager_v1_destroy(g.xdg_outputs);
  if (g.viewporter) wp_viewporter_destroy(g.viewporter);
  if (g.subcompositor) wl_subcompositor_destroy(g.subcompositor);
  // Bound at version 1, which has no destroy request: only our side lets go.
  if (g.layer_shell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(g.layer_shell));
  if (g.shm) wl_shm_destroy(g.shm);
  if (g.compositor) wl_compositor_destroy(g.compositor);
  if (registry_) wl_registry_destroy(registry_);
  globals = Globals{};
  registry_ = nullptr;
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  display_ = nullptr;
}

// --- the event loop

void Connection::CheckConnection() {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    // The compositor cut us off for a request of ours it refused: zaz's own fault.
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    Fail("the Wayland compositor ended the connection over a protocol error: " +
         std::string(interface ? interface->name : "unknown") + "@" + std::to_string(id) +
         ", code " + std::to_string(code));
  }
  // The compositor is gone, and the overlay with it: nothing of ours is left on the screen.
  if (error == EPIPE || error == ECONNRESET) _exit(0);
  if (error != 0)
    Fail(std::string("the connection to the Wayland compositor failed: ") + std::strerror(error));
  if (ending_) hooks_.Halt(0);
}

void Connection::Fail(const std::string& why) {
  std::fprintf(stderr, "zaz: %s\n", why.c_str());
  hooks_.Halt(1);
  std::abort();  // Halt exits; the compiler does not see that through the virtual call
}

bool Connection::Answered() {
  bool done = false;
  wl_callback* sync = wl_display_sync(display_);
  static constexpr wl_callback_listener kSyncListener = {
      .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kSyncListener, &done);
  const bool answered = PumpUntil([&done] { return done; }, kReplyWaitUs);
  wl_callback_destroy(sync);
  return answered;
}

void Connection::Roundtrip() {
  if (!Answered())
    Fail("the Wayland compositor did not answer within " +
         std::to_string(kReplyWaitUs / 1'000'000) + " s");
}

void Connection::DispatchPending() {
  if (wl_display_dispatch_pending(display_) < 0) CheckConnection();
}

bool Connection::Wait(std::int64_t deadline, bool signals, bool due) {
  while (wl_display_prepare_read(display_) != 0) DispatchPending();
  wl_display_flush(display_);
  const std::int64_t wake = due ? std::min(deadline, hooks_.NextDue()) : deadline;
  pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {Signals::ReadFd(), POLLIN, 0}};
  const int count = signals && fds[1].fd >= 0 ? 2 : 1;
  // Where the time is up already, only what has come by now is read.
  const int ready =
      wake > MonotonicMicros() ? PollUntil(fds, nfds_t(count), wake) : poll(fds, nfds_t(count), 0);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (wl_display_read_events(display_) < 0) CheckConnection();
  } else {
    wl_display_cancel_read(display_);
  }
  DispatchPending();
  CheckConnection();
  // A signal's handler writes to the pipe: it wakes the poll, however the signal came.
  return ready > 0 && count == 2 && (fds[1].revents & POLLIN);
}

void Connection::Pump(std::int64_t deadline, bool signals) {
  for (;;) {
    // A frame callback that does not come stops holding back what was written (a buffer the
    // compositor still holds is waited for: its release wakes this loop).
    const bool signalled = Wait(deadline, signals, true);
    const std::int64_t after = MonotonicMicros();
    hooks_.Due(after);
    if (after >= deadline || signalled) return;
  }
}

}  // namespace platform::wayland
