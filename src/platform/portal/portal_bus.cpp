// Bus connection, bounded calls and Request answers for the portal clients.
#include "platform/portal/portal_bus.h"

#include <atomic>
#include <optional>

namespace pelta::platform::portal {
namespace {

// Talks to the desktop portal over D-Bus, blocking the calling thread until a reply, an error or a
// deadline. connect_bus supplies the connection the other calls take. call_request pushes its own
// main context, subscribes to the Response signal on a path predicted from a token, makes the call
// through call_portal, then iterates the context until an answer, the timer or the cancellable
// ends the wait. The callbacks run on that same thread, so they share plain locals with the
// waiting code.
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

gint timeout_ms(std::chrono::milliseconds deadline) { return static_cast<gint>(deadline.count()); }

// The path the portal gives the request made with `token` by this
// connection: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, with the
// unique name's ':' dropped and its '.' made '_'.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // A connection named ":1.42" with token "pelta7_1" gives a path ending in
  // /request/1_42/pelta7_1. The name is null on a connection that never joined a message bus, so
  // connect_bus's flags matter here.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

OwnContext::OwnContext() : context_(g_main_context_new()) {
  g_main_context_push_thread_default(context_);
}

OwnContext::~OwnContext() {
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

struct SignalSubscription::Slot {
  Callback callback;
  bool dropped = false;
};

SignalSubscription::SignalSubscription(GDBusConnection* bus, const char* interface,
                                       const char* member, const std::string& path,
                                       Callback callback)
    : bus_(bus),
      context_(g_main_context_ref_thread_default()),
      slot_(new Slot{std::move(callback)}) {
  // An empty path becomes null, which matches any object. The last lambda frees nothing: it marks
  // the slot as dropped, and the destructor does the delete.
  id_ = g_dbus_connection_signal_subscribe(
      bus, kPortalName, interface, member, path.empty() ? nullptr : path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) { static_cast<Slot*>(data)->callback(parameters); },
      slot_, [](gpointer data) { static_cast<Slot*>(data)->dropped = true; });
}

// Unsubscribing does not release the callback at once: its destroy notify is queued on context_,
// so the loop iterates that context until `dropped` is set. Deleting the slot sooner would let the
// notify write to freed memory.
SignalSubscription::~SignalSubscription() {
  g_dbus_connection_signal_unsubscribe(bus_, id_);
  // GDBus lets go of the callback from the context it delivered to.
  while (!slot_->dropped) g_main_context_iteration(context_, TRUE);
  delete slot_;
  g_main_context_unref(context_);
}

Result<ConnectionPtr> connect_bus(const std::string& address) {
  GError* raw = nullptr;
  std::string bus_address = address;
  if (bus_address.empty()) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (session == nullptr) {
      return MakeError(std::string("no session bus: ") + (error ? error->message : "unknown"));
    }
    bus_address = session;
    g_free(session);
  }
  // Opens a new connection instead of GLib's shared one. The message bus flag makes it register
  // with the daemon, which assigns the unique name request_path reads.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  ErrorPtr error(raw);
  if (bus == nullptr) {
    return MakeError(std::string("cannot connect to the session bus: ") +
                     (error ? error->message : "unknown"));
  }
  return ConnectionPtr(bus);
}

Result<VariantPtr> call_portal(GDBusConnection* bus, const char* interface, const char* method,
                               GVariant* parameters, const char* reply_type,
                               std::chrono::milliseconds deadline, const std::string& path) {
  GError* raw = nullptr;
  // Takes over `parameters` when it is floating, as a fresh g_variant_new result is; null sends no
  // arguments. A reply that does not match `reply_type` also comes back as an error.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kPortalName, path.c_str(), interface, method, parameters,
                                  reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline), nullptr, &raw);
  ErrorPtr error(raw);
  if (reply == nullptr) {
    // kPortalRefusal must stay at the front of this message, since is_portal_refusal tests how it
    // starts. Stripping removes the remote error name GDBus puts before the text.
    if (error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
      g_dbus_error_strip_remote_error(error.get());
      return MakeError(std::string(kPortalRefusal) + " (" + method + ": " + error->message + ")");
    }
    return MakeError(std::string("the desktop portal failed ") + method + ": " +
                     (error ? error->message : "no answer"));
  }
  return VariantPtr(reply);
}

bool is_portal_refusal(std::string_view message) { return message.starts_with(kPortalRefusal); }

// With a random 123 the first call gives "pelta123_1". The atomic counter keeps tokens apart
// across threads, and letters, digits and '_' are what a D-Bus path element allows, which the
// token becomes in request_path.
std::string new_token() {
  static std::atomic<unsigned> counter{0};
  return "pelta" + std::to_string(g_random_int()) + "_" + std::to_string(++counter);
}

Result<Response> call_request(GDBusConnection* bus, const char* interface, const char* method,
                              const std::function<GVariant*(const std::string&)>& parameters,
                              std::chrono::milliseconds answer_deadline,
                              GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
    return MakeError(std::string("the ") + method + " request was withdrawn");
  }
  // Declared before `answer` and the subscription so that it is destroyed after them: on an early
  // return the subscription's destructor still has a live context to iterate.
  OwnContext context;
  const std::string token = new_token();
  std::optional<Response> answer;
  auto on_response = [&answer](GVariant* p) {
    Response r;
    GVariant* results = nullptr;
    g_variant_get(p, "(u@a{sv})", &r.code, &results);
    r.results.reset(results);
    answer = std::move(r);
  };
  std::string path = request_path(bus, token);
  auto subscription =
      std::make_unique<SignalSubscription>(bus, kRequestInterface, "Response", path, on_response);
  auto reply = call_portal(bus, interface, method, parameters(token), "(o)");
  if (!reply.ok()) return reply.error();
  const gchar* handle = nullptr;
  g_variant_get(reply->get(), "(&o)", &handle);
  if (path != handle) {
    // A portal older than handle tokens picks its own path.
    path = handle;
    subscription.reset();
    if (!answer) {
      subscription = std::make_unique<SignalSubscription>(bus, kRequestInterface, "Response", path,
                                                          on_response);
    }
  }
  bool expired = false;
  GSource* timeout = g_timeout_source_new(static_cast<guint>(answer_deadline.count()));
  g_source_set_callback(
      timeout,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  // Attached to the context iterated below, so the timer fires on this thread. Without it the
  // blocking iteration could wait forever when no signal comes.
  g_source_attach(timeout, context.get());
  // Wakes the wait below when the caller gives up.
  GSource* cancelled = nullptr;
  if (cancellable != nullptr) {
    cancelled = g_cancellable_source_new(cancellable);
    GCancellableSourceFunc wake = [](GCancellable*, gpointer) -> gboolean {
      return G_SOURCE_REMOVE;
    };
    // The callback has nothing to do: being dispatched makes the blocking iteration return, and
    // the loop condition then reads the cancellable.
    g_source_set_callback(cancelled, G_SOURCE_FUNC(wake), nullptr, nullptr);
    g_source_attach(cancelled, context.get());
  }
  const auto given_up = [cancellable] {
    return cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
  };
  while (!answer && !expired && !given_up()) g_main_context_iteration(context.get(), TRUE);
  // A timer still pending points to the local `expired`, so it must be destroyed before this
  // function returns. The unref then gives up the reference held since creation.
  for (GSource* source : {timeout, cancelled}) {
    if (source == nullptr) continue;
    g_source_destroy(source);
    g_source_unref(source);
  }
  subscription.reset();
  if (!answer) {
    // Withdraws the question (a dialog the user never answered).
    (void)call_portal(bus, kRequestInterface, "Close", nullptr, nullptr, kPortalCallDeadline, path);
    // Read again after Close returns, so a cancellation that arrives during that call is reported
    // as withdrawn even if the timer ended the wait.
    if (given_up()) return MakeError(std::string("the ") + method + " request was withdrawn");
    return MakeError(std::string("the desktop portal did not answer ") + method + " in time");
  }
  return std::move(*answer);
}

void close_session(GDBusConnection* bus, const std::string& session_handle) {
  if (session_handle.empty()) return;
  (void)call_portal(bus, kSessionInterface, "Close", nullptr, nullptr, kPortalCallDeadline,
                    session_handle);
}

std::string lookup_string(GVariant* dictionary, const char* key) {
  if (dictionary == nullptr) return {};
  // The null type accepts a value of any type, so the check below has to narrow it; a number, for
  // instance, yields "". The text is copied out before `value` is released.
  VariantPtr value(g_variant_lookup_value(dictionary, key, nullptr));
  // Session handles come as strings from some portal versions, as object
  // paths from others.
  if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
    return {};
  }
  return g_variant_get_string(value.get(), nullptr);
}

}  // namespace pelta::platform::portal
