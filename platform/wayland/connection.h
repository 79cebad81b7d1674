// The connection to the compositor: the globals the overlay binds, the event loop, and what
// happens when the compositor goes away or refuses a request.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string>

#include "platform/posix/clock.h"
#include "platform/wayland/wayland_desktop.h"

struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;

namespace platform::wayland {

// What the compositor offers that the overlay binds, the first of each kind announced, at
// the highest version both sides know (0 where it is not offered).
struct Globals {
  wl_compositor* compositor = nullptr;
  std::uint32_t compositor_version = 0;
  wl_subcompositor* subcompositor = nullptr;
  wp_viewporter* viewporter = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  std::uint32_t screencopy_version = 0;
  zxdg_output_manager_v1* xdg_outputs = nullptr;
};

class Connection {
 public:
  // What the connection hands on to the rest of the backend.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    // An output announced (bound), and a global gone.
    virtual void OutputAdded(std::uint32_t name, wl_output* output) = 0;
    virtual void GlobalRemoved(std::uint32_t name) = 0;
    // One of the Globals bound.
    virtual void Bound(const wl_interface& interface) = 0;
    // The event loop's own clock: the first time something waits for (INT64_MAX: none), and
    // what is due once woken at `now`.
    virtual std::int64_t NextDue() = 0;
    virtual void Due(std::int64_t now) = 0;
    // Clean up and exit.
    [[noreturn]] virtual void Halt(int status) = 0;
  };

  explicit Connection(Hooks& hooks) : hooks_(hooks) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to `display` (null: $WAYLAND_DISPLAY) and binds what the overlay needs; false
  // with one line in `error` and its kind in `refusal` where it cannot be had.
  bool Connect(const char* display, const Options& options, std::string* error, Refusal* refusal);
  bool Connected() const { return display_ != nullptr; }
  // Lets go of every global and disconnects (what was made of them let go already).
  void Close();

  wl_display* display() const { return display_; }
  Globals globals;
  // The outputs are known: one coming or going now ends the overlay.
  bool outputs_fixed = false;

  // Waits for the compositor's events (and a signal, where `signals`) until `deadline`,
  // handling them and what falls due meanwhile.
  void Pump(std::int64_t deadline, bool signals);
  // Pumps until done() or `timeout_us`; false on the timeout.
  template <class Done>
  bool PumpUntil(Done done, std::int64_t timeout_us);
  // Handles what the compositor has said by now, without waiting.
  void Poll() { Wait(0, false, false); }
  // A sync answered within kReplyWaitUs; false where the compositor hangs.
  bool Answered();
  // A round trip; one line and status 1 where the compositor hangs.
  void Roundtrip();
  void Flush() { wl_display_flush(display_); }

  // One line and status 1.
  [[noreturn]] void Fail(const std::string& why);
  // The overlay cannot go on (the compositor closed it, an output came or went).
  void EndSoon() { ending_ = true; }
  bool EndingSoon() const { return ending_; }
  // Status 0 where the compositor went away or the overlay ends; one line and status 1 on a
  // protocol error.
  void CheckConnection();

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static const wl_registry_listener kRegistryListener;

  void DispatchPending();
  // The one wait: what has come is handled, what was asked goes out, and the connection is
  // read only where the poll says there is something. Until `deadline` (INT64_MAX: no end;
  // a time gone by: no wait), or what falls due first, where `due`. True where a signal came.
  bool Wait(std::int64_t deadline, bool signals, bool due);

  Hooks& hooks_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  bool ending_ = false;
};

template <class Done>
bool Connection::PumpUntil(Done done, std::int64_t timeout_us) {
  const std::int64_t until = MonotonicMicros() + timeout_us;
  while (!done()) {
    if (MonotonicMicros() >= until) return false;
    // Woken by each event; the loop looks again.
    DispatchPending();
    if (done()) break;
    Wait(until, false, false);
  }
  return true;
}

}  // namespace platform::wayland
