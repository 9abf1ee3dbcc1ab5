// RequestBackground through the desktop portal, waiting for the answer on
// a main context of the calling thread's own.
#include "platform/gtk/background_portal.h"

#include <gio/gio.h>

#include <string>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"

namespace pelta::platform::gtk {
namespace {

// Asks the desktop portal to turn autostart on or off and blocks the calling thread until the
// answer comes or the wait runs out. The method call itself returns only a request handle; the
// verdict follows as a Response signal, which OnResponse() stores in an Answer on the caller's
// stack. OwnContext has to be in place before subscribing, since GDBus delivers a signal to the
// context that was the thread's default at that moment. The wait loop runs that context, and the
// stored answer then becomes the Status.
constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kBackgroundInterface[] = "org.freedesktop.portal.Background";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kReason[] = "Pelta starts at sign-in to keep recording what you copy.";
// Response codes of org.freedesktop.portal.Request.
constexpr guint32 kResponseSuccess = 0;
constexpr guint32 kResponseCancelled = 1;

// The answer of one request, filled in by the Response signal.
struct Answer {
  // Tells "no answer yet" from a real response of 0, which means success.
  bool received = false;
  guint32 response = 0;
  bool autostart = false;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  // The "@" format hands out the dictionary with a reference of its own, which `owned` takes over.
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  GVariantPtr owned(results);
  // A gboolean, not a bool, because the "b" format writes a full int. If the results have no such
  // entry it stays false, which later reads as refused when enabling and as done when disabling.
  gboolean autostart = FALSE;
  g_variant_lookup(results, "autostart", "b", &autostart);
  answer->autostart = autostart != FALSE;
  answer->received = true;
}

// The request object's path the portal will use for `token`.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
  // The unique name loses its colon and its dots turn into underscores: for ":1.42" and token
  // "pelta7" the path ends in "/request/1_42/pelta7".
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Pushes a fresh main context as this thread's default while it lives, so
// the signal is delivered here and not to the UI thread.
class OwnContext {
 public:
  OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  // The pop must happen on the thread that pushed, so the object has to be destroyed where it was
  // made. Copying is deleted because a second destructor would pop and release the same context
  // again.
  ~OwnContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

}  // namespace

Status RequestBackgroundAutostart(bool enable) {
  OwnContext context;
  GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
  if (!bus) return Error{std::string("no session bus: ") + ErrorText(error)};

  const std::string token = "pelta" + std::to_string(g_random_int());
  // The signal callback writes through a pointer to this local, so each return after subscribing
  // comes only after an unsubscribe.
  Answer answer;
  auto subscribe = [&](const std::string& path) {
    return g_dbus_connection_signal_subscribe(bus.get(), kPortalName, kRequestInterface, "Response",
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                              &OnResponse, &answer, nullptr);
  };
  // Subscribed before the call, so an immediate answer is not missed.
  std::string path = RequestPath(bus.get(), token);
  guint subscription = subscribe(path);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kReason));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(enable));
  const char* const command[] = {"pelta", "--autostart", nullptr};
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_new_strv(command, -1));
  g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
  // Building the "(sa{sv})" tuple consumes `options`, so the builder needs no clearing, even when
  // the call fails.
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kPortalName, kPortalPath, kBackgroundInterface, "RequestBackground",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, OutError(error)));
  if (!reply) {
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    return Error{std::string("the desktop portal didn't answer: ") + ErrorText(error)};
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  if (path != handle) {
    // An older portal picks its own path.
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    path = handle;
    subscription = subscribe(path);
  }

  // Counted in microseconds on the monotonic clock, so a change of the system time neither
  // shortens nor stretches the wait.
  const gint64 deadline =
      g_get_monotonic_time() +
      std::chrono::duration_cast<std::chrono::microseconds>(kPortalAnswerWait).count();
  GSource* timeout = g_timeout_source_new_seconds(1);  // wakes the loop to check the deadline
  g_source_set_callback(
      timeout, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(timeout, context.get());
  // Each iteration sleeps until something is ready. Without the one-second timer a silent portal
  // would keep it asleep past the deadline; with it, the wait overruns by about a second at most.
  while (!answer.received && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(context.get(), TRUE);
  }
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_dbus_connection_signal_unsubscribe(bus.get(), subscription);

  if (!answer.received) return Error{"the desktop didn't answer in time"};
  if (answer.response == kResponseCancelled) {
    return Error{
        "You have Pelta turned off for running in the background. "
        "Allow it in your desktop's settings for apps."};
  }
  // A success response alone isn't enough: the portal also reports the autostart state it settled
  // on. Asking for true and getting response 0 with autostart false is still an error.
  if (answer.response != kResponseSuccess || answer.autostart != enable) {
    return Error{enable ? "Your desktop didn't allow Pelta to start at sign-in."
                        : "Your desktop didn't stop Pelta from starting at sign-in."};
  }
  return {};
}

}  // namespace pelta::platform::gtk
