// The calls every desktop portal client makes: a private bus connection,
// method calls with a deadline, and requests answered later through a
// Request object's Response signal.
//
// Thread safety: the functions may run on any thread; a request waits on
// a main context of the calling thread's own, never the UI thread's.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::platform::portal {

inline constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";

// How a call's error begins when the portal refused it for who called
// (AccessDenied), whatever was asked: e.g. the portal could not tell which
// program called, as the /proc files of a non-dumpable process are closed
// to it. No person was asked; asking again changes nothing.
inline constexpr std::string_view kPortalRefusal = "the desktop portal refuses this program";

// Whether `message` (of an error from call_portal or call_request) is such
// a refusal.
bool is_portal_refusal(std::string_view message);

// How long the portal may take to answer one method call.
inline constexpr std::chrono::milliseconds kPortalCallDeadline{5000};

// Response codes of org.freedesktop.portal.Request.
inline constexpr std::uint32_t kResponseSuccess = 0;
inline constexpr std::uint32_t kResponseCancelled = 1;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

// Opens a connection of its own to the bus at `address` ("" = the session
// bus), so its signals go to the contexts this module picks.
Result<ConnectionPtr> connect_bus(const std::string& address);

// Calls `method` on the portal object (`path`, default the portal's own)
// and returns its reply; an error or no reply within `deadline` is an
// error naming the method (starting with kPortalRefusal for AccessDenied).
Result<VariantPtr> call_portal(GDBusConnection* bus, const char* interface, const char* method,
                               GVariant* parameters, const char* reply_type,
                               std::chrono::milliseconds deadline = kPortalCallDeadline,
                               const std::string& path = kPortalPath);

// A Request's answer: the response code and the results (a{sv}).
struct Response {
  std::uint32_t code = kResponseSuccess;
  VariantPtr results;
};

// A fresh main context pushed as the calling thread's default while it
// lives: signals subscribed meanwhile are delivered to it.
class OwnContext {
 public:
  OwnContext();
  ~OwnContext();
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// One subscription to the portal's signal `member` of `interface` (on
// `path`, "" = any), delivered to the calling thread's default context at
// construction. The destructor must run on the thread that iterates that
// context (or while none does): it waits there until GDBus dropped the
// callback.
class SignalSubscription {
 public:
  using Callback = std::function<void(GVariant* parameters)>;
  SignalSubscription(GDBusConnection* bus, const char* interface, const char* member,
                     const std::string& path, Callback callback);
  ~SignalSubscription();
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;

 private:
  struct Slot;
  GDBusConnection* bus_;
  GMainContext* context_;
  guint id_ = 0;
  Slot* slot_;  // freed by GDBus once the subscription is gone
};

// A token for handle_token / session_handle_token options, unique in
// this process.
std::string new_token();

// Calls a method answered through a Request object: `parameters` builds the
// call's parameters with the given handle token in its options. The
// Response signal is subscribed before the call, so an immediate answer is
// not missed. No answer within `answer_deadline`, or `cancellable` (may be
// null) cancelled while the answer is awaited, closes the request (a dialog
// the user has not answered goes away) and is an error.
Result<Response> call_request(GDBusConnection* bus, const char* interface, const char* method,
                              const std::function<GVariant*(const std::string&)>& parameters,
                              std::chrono::milliseconds answer_deadline,
                              GCancellable* cancellable = nullptr);

// Closes the portal session at `session_handle` (best effort, bounded).
void close_session(GDBusConnection* bus, const std::string& session_handle);

// The string (or object path) `key` of an a{sv} dictionary, or "" when
// absent.
std::string lookup_string(GVariant* dictionary, const char* key);

}  // namespace pelta::platform::portal
