/*
 * Stands in for the session manager on a given bus: the constructor connects, registers one object
 * and requests the well-known name, and a private thread runs a GLib main loop that answers
 * IsInhibited and InhibitedActions reads from it. The answers and the call count go through
 * atomics owned by SessionManager, which Service reaches by pointer. InhibitIdle flips that state
 * from the caller's thread, then emits the signals and flushes.
 */
#include "tests/gnome/session_manager.h"

#include <gio/gio.h>

#include <stdexcept>

namespace gnometest {

namespace {

constexpr const char* kName = "org.gnome.SessionManager";
constexpr const char* kPath = "/org/gnome/SessionManager";
constexpr const char* kInhibitor = "/org/gnome/SessionManager/Inhibitor1";
// The only bit IsInhibited looks at, and the whole InhibitedActions value while inhibited.
constexpr guint32 kIdleFlag = 8;

// The object is registered with interfaces[0], so this must stay the first interface here.
constexpr const char* kXml =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='IsInhibited'><arg type='u' direction='in'/>"
    "<arg type='b' direction='out'/></method>"
    "<property name='InhibitedActions' type='u' access='read'/>"
    "<signal name='InhibitorAdded'><arg type='o'/></signal>"
    "<signal name='InhibitorRemoved'><arg type='o'/></signal>"
    "</interface></node>";

// Takes ownership of `error` and frees it; a null error reads as "?".
std::runtime_error Failure(const std::string& what, GError* error) {
  std::string text = what + ": " + (error ? error->message : "?");
  g_clear_error(&error);
  return std::runtime_error(text);
}

}  // namespace

struct SessionManager::Service {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object = 0;
  std::atomic<int>* asked = nullptr;
  std::atomic<bool>* inhibited = nullptr;

  // The only method declared is IsInhibited, so the name is not checked. Every call counts, and
  // the answer is true only with the idle bit set and the inhibitor on: flags 12 while inhibited
  // gives true, flags 4 gives false.
  static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant* args, GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<Service*>(self);
    guint32 flags = 0;
    g_variant_get(args, "(u)", &flags);
    ++*me->asked;
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(b)", gboolean((flags & kIdleFlag) && *me->inhibited)));
  }
  static GVariant* Get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GError**, gpointer self) {
    return g_variant_new_uint32(*static_cast<Service*>(self)->inhibited ? kIdleFlag : 0);
  }
  // Runs only after the loop's thread has been joined. The object is unregistered before its
  // connection closes.
  ~Service() {
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

SessionManager::SessionManager(const std::string& address) : service_(new Service) {
  Service& s = *service_;
  s.asked = &asked_;
  s.inhibited = &inhibited_;
  GError* error = nullptr;
  // Its calls are dispatched to the context current when it is registered: the thread's.
  g_main_context_push_thread_default(s.context);
  s.bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (s.bus) {
    s.node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Static because the registration keeps a pointer to it.
    static const GDBusInterfaceVTable vtable = {Service::Call, Service::Get, nullptr, {}};
    s.object = g_dbus_connection_register_object(s.bus, kPath, s.node->interfaces[0], &vtable, &s,
                                                 nullptr, &error);
  }
  g_main_context_pop_thread_default(s.context);
  if (!s.bus || !s.object) throw Failure("the session manager's stand-in", error);
  // Started only after registration; `s` lives in service_, which outlives the thread.
  thread_ = std::thread([&s] {
    g_main_context_push_thread_default(s.context);
    g_main_loop_run(s.loop);
    g_main_context_pop_thread_default(s.context);
  });
  // The loop's thread must be running by now, because the bus may call the object as soon as the
  // name is owned.
  GVariant* r = g_dbus_connection_call_sync(
      s.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  guint32 got = 0;
  if (r) g_variant_get(r, "(u)", &got);
  if (r) g_variant_unref(r);
  // A reply of 1 means primary owner, and anything else is a failure. The thread is joined before
  // throwing, since a joinable std::thread would terminate the process when destroyed.
  if (got != 1) {
    g_main_loop_quit(s.loop);
    thread_.join();
    throw Failure("cannot own " + std::string(kName), error);
  }
}

SessionManager::~SessionManager() {
  g_main_loop_quit(service_->loop);
  thread_.join();
}

// The state changes before the signals, so a listener that asks on seeing them gets the new
// answer. The flush sends them out before this returns.
void SessionManager::InhibitIdle(bool on) {
  inhibited_ = on;
  GDBusConnection* bus = service_->bus;
  g_dbus_connection_emit_signal(bus, nullptr, kPath, kName,
                                on ? "InhibitorAdded" : "InhibitorRemoved",
                                g_variant_new("(o)", kInhibitor), nullptr);
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "InhibitedActions",
                        g_variant_new_uint32(on ? kIdleFlag : 0));
  g_dbus_connection_emit_signal(bus, nullptr, kPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", kName, &changed, nullptr), nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace gnometest
