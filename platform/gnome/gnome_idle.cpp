#include "platform/gnome/gnome_idle.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdlib>
#include <vector>

namespace platform::gnome {

namespace {

constexpr const char* kMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMonitorInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kSessionName = "org.gnome.SessionManager";
constexpr const char* kSessionPath = "/org/gnome/SessionManager";
constexpr guint32 kInhibitIdle = 8;  // the session manager's flag for "idle"
constexpr int kCallMs = 10'000;

std::string Take(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

class MutterIdle : public platform::IdleSource {
 public:
  explicit MutterIdle(std::int64_t idle_ms) : idle_ms_(idle_ms), context_(g_main_context_new()) {}
  ~MutterIdle() override;
  bool Open(const std::string& address, std::string* why_not);
  platform::IdleEvent WaitIdle(int wake_fd) override;

 private:
  // The reply, or null (the error in *why where it is not null).
  GVariant* Call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* args, std::string* why = nullptr);
  void Subscribe(const char* sender, const char* interface, const char* member, const char* path,
                 const char* arg0, GDBusSignalCallback callback);
  bool Ready();
  bool Inhibited();
  static void OnWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* args, gpointer self);
  static void OnMonitorOwner(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* args, gpointer self);
  static void OnSessionChange(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, gpointer self);
  static void OnClosed(GDBusConnection*, gboolean, GError*, gpointer self);
  static gboolean OnWake(gint, GIOCondition, gpointer self);

  const std::int64_t idle_ms_;
  // The connection's messages come here, and are handled only inside WaitIdle.
  GMainContext* context_;
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  guint32 watch_ = 0;
  bool have_watch_ = false;
  bool look_ = false;  // something changed: is the session idle now?
  bool gone_ = false;
  bool woken_ = false;
};

MutterIdle::~MutterIdle() {
  if (bus_) {
    if (have_watch_ && !gone_)
      if (GVariant* r = Call(kMonitorName, kMonitorPath, kMonitorInterface, "RemoveWatch",
                             g_variant_new("(u)", watch_)))
        g_variant_unref(r);
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_signal_handlers_disconnect_by_data(bus_, this);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  // What the connection still queued here (its last signals, the close) goes with it.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_unref(context_);
}

GVariant* MutterIdle::Call(const char* name, const char* path, const char* interface,
                           const char* method, GVariant* args, std::string* why) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus_, name, path, interface, method, args, nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr, &error);
  if (!reply && why) *why = std::string(interface) + "." + method + ": " + Take(error);
  if (!reply && !why) g_clear_error(&error);
  return reply;
}

void MutterIdle::Subscribe(const char* sender, const char* interface, const char* member,
                           const char* path, const char* arg0, GDBusSignalCallback callback) {
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, sender, interface, member, path,
                                                              arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              callback, this, nullptr));
}

bool MutterIdle::Open(const std::string& address, std::string* why_not) {
  // Signals and the close are delivered to the context current when they are asked for.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus_) {
    g_signal_connect(bus_, "closed", G_CALLBACK(OnClosed), this);
    // Before the owner is asked for: an owner that leaves in between is not missed.
    const char* bus = "org.freedesktop.DBus";
    Subscribe(bus, bus, "NameOwnerChanged", "/org/freedesktop/DBus", kMonitorName, OnMonitorOwner);
    Subscribe(kMonitorName, kMonitorInterface, "WatchFired", kMonitorPath, nullptr, OnWatchFired);
    // Whatever the session manager says of its inhibitors, and its coming and going.
    Subscribe(bus, bus, "NameOwnerChanged", "/org/freedesktop/DBus", kSessionName, OnSessionChange);
    Subscribe(kSessionName, kSessionName, nullptr, kSessionPath, nullptr, OnSessionChange);
    Subscribe(kSessionName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kSessionPath,
              kSessionName, OnSessionChange);
  }
  g_main_context_pop_thread_default(context_);
  if (!bus_) {
    *why_not = "cannot reach the session bus: " + Take(error);
    return false;
  }
  GVariant* owner = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", g_variant_new("(s)", kMonitorName));
  if (!owner) {
    *why_not = "no one owns it on the session bus";
    return false;
  }
  g_variant_unref(owner);
  GVariant* added = Call(kMonitorName, kMonitorPath, kMonitorInterface, "AddIdleWatch",
                         g_variant_new("(t)", guint64(idle_ms_)), why_not);
  if (!added) return false;
  g_variant_get(added, "(u)", &watch_);
  g_variant_unref(added);
  have_watch_ = true;
  return true;
}

void MutterIdle::OnWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* args, gpointer self) {
  auto* me = static_cast<MutterIdle*>(self);
  guint32 id = 0;
  if (g_variant_is_of_type(args, G_VARIANT_TYPE("(u)"))) g_variant_get(args, "(u)", &id);
  if (me->have_watch_ && id == me->watch_) me->look_ = true;
}

// The monitor's owner left (or another took its place, without zaz's watch): the session
// this source watched is over.
void MutterIdle::OnMonitorOwner(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* args, gpointer self) {
  const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(sss)"))) return;
  g_variant_get(args, "(&s&s&s)", &name, &old_owner, &new_owner);
  if (*old_owner) static_cast<MutterIdle*>(self)->gone_ = true;
}

void MutterIdle::OnSessionChange(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant*, gpointer self) {
  static_cast<MutterIdle*>(self)->look_ = true;
}

void MutterIdle::OnClosed(GDBusConnection*, gboolean, GError*, gpointer self) {
  static_cast<MutterIdle*>(self)->gone_ = true;
}

gboolean MutterIdle::OnWake(gint, GIOCondition, gpointer self) {
  static_cast<MutterIdle*>(self)->woken_ = true;
  return G_SOURCE_CONTINUE;
}

// A session manager that cannot be asked (none on the bus, an older one) inhibits nothing.
bool MutterIdle::Inhibited() {
  GVariant* r = Call(kSessionName, kSessionPath, kSessionName, "IsInhibited",
                     g_variant_new("(u)", kInhibitIdle));
  if (!r) return false;
  gboolean inhibited = FALSE;
  if (g_variant_is_of_type(r, G_VARIANT_TYPE("(b)"))) g_variant_get(r, "(b)", &inhibited);
  g_variant_unref(r);
  return inhibited;
}

// Idle for the whole time, by mutter's count, and not inhibited. A monitor that no longer
// answers is gone.
bool MutterIdle::Ready() {
  GVariant* r = Call(kMonitorName, kMonitorPath, kMonitorInterface, "GetIdletime", nullptr);
  if (!r) {
    gone_ = true;
    return false;
  }
  guint64 idle = 0;
  if (g_variant_is_of_type(r, G_VARIANT_TYPE("(t)"))) g_variant_get(r, "(t)", &idle);
  g_variant_unref(r);
  return std::int64_t(idle) >= idle_ms_ && !Inhibited();
}

platform::IdleEvent MutterIdle::WaitIdle(int wake_fd) {
  GSource* wake = g_unix_fd_source_new(wake_fd, G_IO_IN);
  g_source_set_callback(wake, G_SOURCE_FUNC(OnWake), this, nullptr);
  g_source_attach(wake, context_);
  woken_ = false;
  // Already idle (a flight that ended without input): idle still.
  look_ = true;
  platform::IdleEvent event = platform::IdleEvent::kWoken;
  for (;;) {
    // What came meanwhile first (firings queued during a flight among it), then a look.
    while (!woken_ && g_main_context_iteration(context_, FALSE)) {
    }
    if (woken_) break;
    if (!gone_ && look_) {
      look_ = false;
      if (Ready()) {
        event = platform::IdleEvent::kIdle;
        break;
      }
    }
    if (gone_) {
      event = platform::IdleEvent::kDesktopGone;
      break;
    }
    // Polls the context's descriptors (the connection's wake-ups) and wake_fd, untimed.
    g_main_context_iteration(context_, TRUE);
  }
  g_source_destroy(wake);
  g_source_unref(wake);
  return event;
}

}  // namespace

std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    *why_not = "DBUS_SESSION_BUS_ADDRESS is not set";
    return nullptr;
  }
  auto source = std::make_unique<MutterIdle>(idle_ms);
  if (!source->Open(address, why_not)) return nullptr;
  return source;
}

}  // namespace platform::gnome
