// The stand-in desktop portal: method handlers, scripted answers, records.
#include "fake_desktop_portal.h"

#include <algorithm>
#include <condition_variable>

namespace pelta::platform::portal::testing {
namespace {

constexpr char kName[] = "org.freedesktop.portal.Desktop";
// Both the object the portal interfaces are exported on and the prefix of every request and
// session path built by object_path().
constexpr char kPath[] = "/org/freedesktop/portal/desktop";

constexpr std::uint32_t kAllDevices = 7;  // keyboard, pointer, touchscreen

// The interfaces, read once from the description both stand-in portals
// serve (PELTA_PORTAL_INTERFACES names the file).
GDBusNodeInfo* node_info() {
  // A function-local static is initialised once, even with several portals on their own threads.
  // The description is never freed, so the interface pointers taken from it stay valid for the
  // whole process. An unreadable file ends the process through g_error.
  static GDBusNodeInfo* const node = [] {
    gchar* xml = nullptr;
    if (!g_file_get_contents(PELTA_PORTAL_INTERFACES, &xml, nullptr, nullptr)) {
      g_error("can't read %s", PELTA_PORTAL_INTERFACES);
    }
    GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_free(xml);
    return parsed;
  }();
  return node;
}

GDBusInterfaceInfo* interface_info(const char* name) {
  // The result points into the shared description and is not a reference of its own, so callers
  // must not release it.
  return g_dbus_node_info_lookup_interface(node_info(), name);
}

std::string option_string(GVariant* options, const char* key) {
  const gchar* value = nullptr;
  // "&s" borrows the text from the variant; returning a std::string copies it, so the result
  // outlives the options. A missing key and one of another type both give an empty string.
  return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

std::string short_name(const std::string& interface) {
  // "org.freedesktop.portal.RemoteDesktop" gives "RemoteDesktop". Without a dot, npos + 1 wraps to
  // 0 and the whole name is kept.
  return interface.substr(interface.rfind('.') + 1);
}

}  // namespace

// Runs the portal on its own thread with its own main context, so a test can block in client code
// while its calls are still answered. The constructor returns only after serve() has finished, so
// by then the connection and the bus name are settled, whether that worked or not.
FakeDesktopPortal::FakeDesktopPortal(const std::string& bus_address, Script script)
    : address_(bus_address), script_(std::move(script)) {
  std::mutex started_mutex;
  std::condition_variable started_changed;
  bool started = false;
  thread_ = std::thread([&] {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers calls to the context that was the thread's default when an object was
    // registered, so this must come before serve(). Otherwise the handlers would wait on a context
    // this loop doesn't run.
    g_main_context_push_thread_default(context_);
    serve();
    {
      std::lock_guard lock(started_mutex);
      started = true;
      // Notifying under the lock keeps the constructor from returning, and destroying these local
      // variables, before the call is done.
      started_changed.notify_all();
    }
    // After a failed start the loop is skipped and the thread goes straight to the cleanup.
    // Objects are unregistered while the connection still exists; their number includes sessions
    // added later by CreateSession.
    if (ok_) g_main_loop_run(loop_);
    for (guint id : objects_) g_dbus_connection_unregister_object(bus_, id);
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    // Lets go of what the connection still had queued here.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
  std::unique_lock lock(started_mutex);
  // The flag covers both a wake-up without cause and a thread that finished before this wait
  // began.
  started_changed.wait(lock, [&] { return started; });
}

FakeDesktopPortal::~FakeDesktopPortal() {
  // The quit is queued as a source on the portal's context instead of being called from here. A
  // quit made before g_main_loop_run() begins would be lost; a queued one is run by the loop once
  // it starts.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // The thread uses the loop and context until it ends, so they may be released only after the
  // join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeDesktopPortal::serve() {
  // Opens a private connection to the given address rather than the shared session bus. The
  // message-bus flag makes it say Hello and receive a unique name, which owning a well-known name
  // requires.
  bus_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus_ == nullptr) return;
  static const GDBusInterfaceVTable vtable = {
      &FakeDesktopPortal::on_call, &FakeDesktopPortal::on_get_property, nullptr, {}};
  // The script's choice of interfaces is read only here, at the start. Changing it later through
  // set_script() neither adds nor removes an interface.
  std::vector<const char*> interfaces;
  if (script_.remote_desktop) interfaces.push_back("org.freedesktop.portal.RemoteDesktop");
  if (script_.global_shortcuts) interfaces.push_back("org.freedesktop.portal.GlobalShortcuts");
  if (script_.registry) interfaces.push_back("org.freedesktop.host.portal.Registry");
  for (const char* name : interfaces) {
    objects_.push_back(g_dbus_connection_register_object(bus_, kPath, interface_info(name), &vtable,
                                                         this, nullptr, nullptr));
  }
  // The name is requested after the objects are registered, so a client that sees the name appear
  // finds its interfaces already there. With flags 0 an existing owner keeps the name, the result
  // isn't 1 and ok_ is not set.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kName, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  if (reply == nullptr) return;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  ok_ = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
}

void FakeDesktopPortal::on_call(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<FakeDesktopPortal*>(self)->handle(sender, path, interface, method, parameters,
                                                invocation);
}

GVariant* FakeDesktopPortal::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar* interface, const gchar* property,
                                             GError**, gpointer) {
  if (std::string_view(property) == "AvailableDeviceTypes")
    return g_variant_new_uint32(kAllDevices);
  // Any property other than the device types is answered with a version number: 2 for
  // RemoteDesktop, the version that brought restore tokens, and 1 for the rest.
  return g_variant_new_uint32(std::string_view(interface).ends_with("RemoteDesktop") ? 2 : 1);
}

std::string FakeDesktopPortal::object_path(const char* kind, const std::string& sender,
                                           const std::string& token) {
  // Follows the portal's path rule, so a client can work out the path and subscribe before it
  // calls: sender ":1.42" with token "t1" and kind "request" gives
  // "/org/freedesktop/portal/desktop/request/1_42/t1". The sender must not be empty, as its
  // leading colon is cut off.
  std::string name = sender.substr(1);
  std::replace(name.begin(), name.end(), '.', '_');
  return std::string(kPath) + "/" + kind + "/" + name + "/" + token;
}

// Portal calls answer in two steps: the method returns the request's path at once, and the outcome
// follows as a Response signal on that path, sent to the caller alone. Takes over the floating
// `results`, which may be null for none; `options` stays with the caller.
void FakeDesktopPortal::answer(GDBusMethodInvocation* invocation, const std::string& sender,
                               GVariant* options, Answer how, GVariant* results) {
  const std::string request =
      object_path("request", sender, option_string(options, "handle_token"));
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  if (how == Answer::kNoAnswer) {
    // No message will take the floating value here, so it is sunk and released by hand. The client
    // has its request path and no Response ever follows, which is how a dialog left open looks.
    if (results != nullptr) g_variant_unref(g_variant_ref_sink(results));
    return;
  }
  // The portal's response codes: 0 for success, 1 for cancelled by the user, 2 for ended in some
  // other way.
  const guint32 code = how == Answer::kGrant ? 0 : how == Answer::kRefuse ? 1 : 2;
  if (results == nullptr) results = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
  g_dbus_connection_emit_signal(bus_, sender.c_str(), request.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", code, results), nullptr);
}

// Runs on the portal thread for every method of every exported interface. The mutex guards the
// record, script and session lists shared with the test's thread; each branch finishes its
// bookkeeping, unlocks and then replies, so whatever a client has an answer to is already in the
// record.
void FakeDesktopPortal::handle(const std::string& sender, const std::string& path,
                               const std::string& interface, const std::string& method,
                               GVariant* parameters, GDBusMethodInvocation* invocation) {
  std::unique_lock lock(mutex_);
  // Recorded as, for instance, "RemoteDesktop.Start", before any refusal, so denied and unknown
  // calls show up too.
  record_.calls.push_back(short_name(interface) + "." + method);
  // A copy, so that the branches can still use the script after unlocking while a test replaces
  // it.
  const Script script = script_;
  if (script.deny_caller) {
    lock.unlock();
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied",
                                               "Portal operation not allowed: Unable to open "
                                               "/proc/4242/root");
    return;
  }
  if (interface == "org.freedesktop.portal.Session") {
    // The object of an ended session is still registered, so the error a vanished object would
    // give has to be made here. Such a call is not added to sessions_closed.
    if (std::find(ended_sessions_.begin(), ended_sessions_.end(), path) != ended_sessions_.end()) {
      lock.unlock();
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.UnknownObject", "the session was closed");
      return;
    }
    record_.sessions_closed.push_back(path);
    // Forgetting the session here makes later key events on it fail as not started.
    std::erase(started_sessions_, path);
    if (bound_session_ == path) bound_session_.clear();
    lock.unlock();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (method == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string session =
        object_path("session", sender, option_string(options, "session_handle_token"));
    record_.sessions_created.push_back(session);
    static const GDBusInterfaceVTable vtable = {&FakeDesktopPortal::on_call, nullptr, nullptr, {}};
    // The session object is exported before the answer goes out, so the client can call it as soon
    // as it learns the handle. The id joins objects_ and is unregistered when the portal's thread
    // ends.
    objects_.push_back(g_dbus_connection_register_object(
        bus_, session.c_str(), interface_info("org.freedesktop.portal.Session"), &vtable, this,
        nullptr, nullptr));
    lock.unlock();
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // The handle travels as a plain string, not as a D-Bus object path; a client reading it with
    // type "o" would find nothing.
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(session.c_str()));
    answer(invocation, sender, options, Answer::kGrant, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (method == "SelectDevices") {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    // Options the client left out are recorded as 0, and a missing restore token as an empty
    // string, so the three lists gain one item per call and stay in step.
    guint32 types = 0;
    guint32 persist = 0;
    g_variant_lookup(options, "types", "u", &types);
    g_variant_lookup(options, "persist_mode", "u", &persist);
    record_.device_types.push_back(types);
    record_.persist_modes.push_back(persist);
    record_.restore_tokens.push_back(option_string(options, "restore_token"));
    lock.unlock();
    answer(invocation, sender, options, Answer::kGrant, nullptr);
    g_variant_unref(options);
    return;
  }
  if (method == "Start") {
    const gchar* session = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&s@a{sv})", &session, nullptr, &options);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // Only a grant marks the session as started, which NotifyKeyboardKeycode demands. The device
    // value 1 is the keyboard bit alone, whatever was asked for. On other outcomes the results go
    // out empty.
    if (script.start == Answer::kGrant) {
      started_sessions_.push_back(session);
      g_variant_builder_add(&results, "{sv}", "devices", g_variant_new_uint32(1));
      if (script.issue_tokens) {
        // The number rises with each token issued, so a test can tell from restore_tokens whether
        // the client sent back the latest token or an older one.
        const std::string token = "token-" + std::to_string(++starts_);
        g_variant_builder_add(&results, "{sv}", "restore_token",
                              g_variant_new_string(token.c_str()));
      }
    }
    lock.unlock();
    answer(invocation, sender, options, script.start, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (method == "NotifyKeyboardKeycode") {
    const gchar* session = nullptr;
    gint32 code = 0;
    guint32 state = 0;
    g_variant_get(parameters, "(&o@a{sv}iu)", &session, nullptr, &code, &state);
    // Presses and releases each count as one event, and 0 means no limit. With a limit of 2, two
    // events are recorded; the third finds the count at 2, ends the session and fails below. No
    // Closed signal is sent, so the client learns of it only from the error.
    if (script.keys_per_session > 0 && keys_typed_[session] == script.keys_per_session) {
      std::erase(started_sessions_, session);
      ended_sessions_.push_back(session);
    }
    if (std::find(started_sessions_.begin(), started_sessions_.end(), session) ==
        started_sessions_.end()) {
      lock.unlock();
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                 "Session is not started");
      return;
    }
    record_.keys.push_back({static_cast<std::uint32_t>(code), state == 1});
    ++keys_typed_[session];
    lock.unlock();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (method == "BindShortcuts") {
    const gchar* session = nullptr;
    GVariant* shortcuts = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, nullptr, &options);
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    // Each round borrows the id from the list but receives its own reference to the properties,
    // released at the end of the round. The reply repeats the client's description and gives every
    // shortcut the scripted trigger text.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      record_.preferred_triggers.push_back(option_string(properties, "preferred_trigger"));
      GVariantBuilder described;
      g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&described, "{sv}", "description",
                            g_variant_new_string(option_string(properties, "description").c_str()));
      g_variant_builder_add(&described, "{sv}", "trigger_description",
                            g_variant_new_string(script.trigger_description.c_str()));
      g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
      g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    // Only a grant changes the bound session, though the shortcut list is sent along with a
    // refusal too. The lock is held until here because the loop above writes to the record.
    if (script.bind == Answer::kGrant) bound_session_ = session;
    lock.unlock();
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    answer(invocation, sender, options, script.bind, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (method == "Register") {
    const gchar* app = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &app, nullptr);
    record_.registered_apps.push_back(app);
    lock.unlock();
    // Register has no request object and no Response signal: the empty method reply is the whole
    // answer.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  lock.unlock();
  // An invocation must always be completed; without this error the caller would wait for its
  // timeout.
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                             "not served by the test portal");
}

// Takes effect from the next call on; one already being handled keeps the copy it made.
void FakeDesktopPortal::set_script(const Script& script) {
  std::lock_guard lock(mutex_);
  script_ = script;
}

FakeDesktopPortal::Record FakeDesktopPortal::record() {
  std::lock_guard lock(mutex_);
  // Hands out a copy made under the lock, so a test can look through it while the portal thread
  // goes on recording.
  return record_;
}

std::string FakeDesktopPortal::bound_session() {
  std::lock_guard lock(mutex_);
  return bound_session_;
}

void FakeDesktopPortal::emit(const char* signal, GVariant* parameters) {
  // Without a destination the signal goes to every connection subscribed to it. The flush makes
  // sure it has left this process when the function returns.
  g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.portal.GlobalShortcuts",
                                signal, parameters, nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

// With `signal` false the session dies silently and the client finds out from the error to its
// next call. With true, Closed is sent as well, after the state has changed, so a client reacting
// to it already meets an ended session.
void FakeDesktopPortal::end_session(const std::string& session, bool signal) {
  {
    std::lock_guard lock(mutex_);
    std::erase(started_sessions_, session);
    ended_sessions_.push_back(session);
  }
  if (!signal) return;
  g_dbus_connection_emit_signal(
      bus_, nullptr, session.c_str(), "org.freedesktop.portal.Session", "Closed",
      g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void FakeDesktopPortal::emit_activated(const std::string& session, const std::string& shortcut,
                                       const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // An empty token leaves the option out altogether, instead of sending an empty one.
  if (!token.empty()) {
    g_variant_builder_add(&options, "{sv}", "activation_token",
                          g_variant_new_string(token.c_str()));
  }
  // The "t" in the format reads a 64-bit argument from the variable argument list, so the
  // timestamp needs an explicit guint64; a plain int would be misread. The value is fixed, and
  // emit_deactivated() uses a later one.
  emit("Activated", g_variant_new("(ost@a{sv})", session.c_str(), shortcut.c_str(), guint64{1000},
                                  g_variant_builder_end(&options)));
}

void FakeDesktopPortal::emit_deactivated(const std::string& session, const std::string& shortcut) {
  emit("Deactivated", g_variant_new("(ost@a{sv})", session.c_str(), shortcut.c_str(), guint64{1100},
                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
}

void FakeDesktopPortal::emit_shortcuts_changed(const std::string& session,
                                               const std::string& trigger) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "trigger_description",
                        g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  // The list always holds the single shortcut "show-popup" with only its new trigger text, so a
  // client that binds another id finds no match here.
  g_variant_builder_add(&shortcuts, "(s@a{sv})", "show-popup", g_variant_builder_end(&properties));
  emit("ShortcutsChanged",
       g_variant_new("(o@a(sa{sv}))", session.c_str(), g_variant_builder_end(&shortcuts)));
}

}  // namespace pelta::platform::portal::testing
