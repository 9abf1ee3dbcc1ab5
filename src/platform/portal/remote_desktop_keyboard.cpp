// PortalKeyboard over org.freedesktop.portal.RemoteDesktop: a session
// opened with the stored restore token serves a batch and lingers briefly
// for the next (a snippet's caret steps), then is closed from a thread of
// the keyboard's own, so the desktop's "remote control" indicator only
// flashes once per paste.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/linux/evdev_codes.h"
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_ports.h"
#include "platform/portal/restore_token.h"

namespace pelta::platform::portal {
namespace {

constexpr char kRemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";
// Device type bits of SelectDevices and Start.
constexpr std::uint32_t kDeviceKeyboard = 1;
// Keep the permission until the user revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// NotifyKeyboardKeycode's key states.
constexpr std::uint32_t kKeyReleased = 0;
constexpr std::uint32_t kKeyPressed = 1;

GVariant* options_with(const std::string& handle_token,
                       const std::function<void(GVariantBuilder*)>& more = nullptr) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token",
                        g_variant_new_string(handle_token.c_str()));
  if (more) more(&options);
  return g_variant_builder_end(&options);
}

// A started session; closed when it goes, unless the desktop closed it.
class Session {
 public:
  Session(GDBusConnection* bus, std::string handle) : bus_(bus), handle_(std::move(handle)) {}
  ~Session() { close_session(bus_, handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const std::string& handle() const { return handle_; }
  // The desktop closed the session: there is nothing left to close.
  void forget() { handle_.clear(); }

 private:
  GDBusConnection* bus_;
  std::string handle_;
};

// The keyboard's own thread, iterating a main context of its own: it ends a
// lingering session when its time is up and hears the desktop closing one
// (the Session's Closed signal), so no caller's thread waits for either.
// Jobs posted without delay run in the order posted. The destructor stops
// the thread at once (jobs not yet due are dropped, releasing what they
// hold) and joins it.
class SessionKeeper {
 public:
  using Job = std::function<void()>;

  explicit SessionKeeper(GDBusConnection* bus)
      : bus_(bus), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      closed_watch_.reset();  // on the thread its signal was delivered to
      g_main_context_pop_thread_default(context_);
    });
  }
  ~SessionKeeper() {
    post([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    std::lock_guard lock(jobs_mutex_);
    jobs_.clear();  // the jobs not yet due
  }
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  // Runs `job` on the keeper's thread after `delay`.
  void post(Job job, std::chrono::milliseconds delay = std::chrono::milliseconds::zero()) {
    GSource* source = delay > std::chrono::milliseconds::zero()
                          ? g_timeout_source_new(static_cast<guint>(delay.count()))
                          : g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &SessionKeeper::run, this, nullptr);
    {
      // The jobs pass through this lock rather than as the source's data,
      // so the hand-over between threads is one the race checker sees.
      std::lock_guard lock(jobs_mutex_);
      jobs_.emplace(source, std::move(job));
    }
    g_source_attach(source, context_);
    g_source_unref(source);
  }

  // Calls `on_closed` on the keeper's thread when the desktop closes the
  // session at `handle`; replaces the watch on the previous session.
  void watch_closed(const std::string& handle, Job on_closed) {
    post([this, handle, on_closed = std::move(on_closed)] {
      closed_watch_ = std::make_unique<SignalSubscription>(
          bus_, kSessionInterface, "Closed", handle, [on_closed](GVariant*) { on_closed(); });
    });
  }

 private:
  // A source's callback: runs (and drops) the job posted with it.
  static gboolean run(gpointer self) {
    auto* keeper = static_cast<SessionKeeper*>(self);
    Job job;
    {
      std::lock_guard lock(keeper->jobs_mutex_);
      job = std::move(keeper->jobs_.extract(g_main_current_source()).mapped());
    }
    job();
    return G_SOURCE_REMOVE;
  }

  GDBusConnection* bus_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::mutex jobs_mutex_;
  std::map<GSource*, Job> jobs_;                      // by the source that runs each
  std::unique_ptr<SignalSubscription> closed_watch_;  // the keeper's thread only
  std::thread thread_;
};

class RemoteDesktopKeyboard final : public PortalKeyboard {
 public:
  RemoteDesktopKeyboard(ConnectionPtr bus, const PortalOptions& options)
      : bus_(std::move(bus)),
        options_(options),
        token_file_(options.state_dir),
        keeper_(bus_.get()) {
    if (token_file_.load()) consent_ = PasteConsent::kAllowed;
  }

  std::size_t send_batch(std::span<const KeyEvent> events) override {
    // Every batch releases the keys it pressed, so no key of ours is down
    // now: releases alone need no session (opening one would ask a user
    // who just declined again).
    if (std::all_of(events.begin(), events.end(), [](const KeyEvent& e) { return e.up; })) {
      return events.size();
    }
    std::vector<std::uint32_t> codes;
    for (const KeyEvent& e : events) {
      // The unassigned key (sent only to release held modifiers) has no
      // code here; a batch goes out whole or not at all.
      std::optional<std::uint32_t> code = evdev_code_of(e.key);
      if (!code) return 0;
      codes.push_back(*code);
    }
    std::lock_guard lock(mutex_);
    for (;;) {
      const bool reused = open_ != nullptr;
      if (!reused) {
        auto session = start_session();
        if (!session.ok()) {
          log_line("paste keys through the desktop portal: " + session.message());
          return 0;
        }
        open_ = std::move(*session);
        const std::string handle = open_->handle();
        keeper_.watch_closed(handle, [this, handle] { on_desktop_closed(handle); });
      }
      const Typed typed = type_keys(open_->handle(), events, codes);
      if (!typed.broken) {
        linger_end_ = std::chrono::steady_clock::now() + options_.session_linger;
        keeper_.post([this] { end_linger(); }, options_.session_linger);
        return typed.sent;
      }
      // A session that refused a key is not used again; closing it is a
      // round trip the caller need not wait for.
      keeper_.post(
          [session = std::shared_ptr<Session>(std::move(open_))]() mutable { session.reset(); });
      // A lingering session the desktop ended before a single key went
      // through: the batch goes out once more on a fresh one.
      if (!reused || typed.sent > 0) return typed.sent;
    }
  }

  std::string refusal_reason() override {
    std::lock_guard lock(mutex_);
    if (!refusal_.empty()) return "The desktop refuses Pelta the paste keys: " + refusal_ + ".";
    return consent_ == PasteConsent::kAllowed
               ? "The desktop did not take the paste keys."
               : "Paste keys aren't allowed on this desktop (Settings, This desktop: Ask again).";
  }

  PasteConsent consent() override {
    std::lock_guard lock(mutex_);
    return consent_;
  }

  std::string portal_refusal() override {
    std::lock_guard lock(mutex_);
    return refusal_;
  }

  PasteConsent ask_again() override {
    std::lock_guard lock(mutex_);
    // The lingering session belongs to the consent being dropped.
    open_.reset();
    token_file_.clear();
    consent_ = PasteConsent::kNotAsked;
    auto session = start_session();
    if (!session.ok()) log_line("asking for paste keys: " + session.message());
    return consent_;
  }

 private:
  // CreateSession, SelectDevices (keyboard, with the restore token) and
  // Start, which asks the user unless the token still holds. Keeps the
  // token Start returns (tokens are single-use) and the user's answer.
  // REQUIRES: mutex_ held.
  Result<std::unique_ptr<Session>> start_session() {
    GDBusConnection* bus = bus_.get();
    const std::string session_token = new_token();
    auto created = call_request(
        bus, kRemoteDesktopInterface, "CreateSession",
        [&](const std::string& handle_token) {
          return g_variant_new("(@a{sv})", options_with(handle_token, [&](GVariantBuilder* b) {
                                 g_variant_builder_add(b, "{sv}", "session_handle_token",
                                                       g_variant_new_string(session_token.c_str()));
                               }));
        },
        options_.answer_deadline);
    if (!created.ok()) {
      if (is_portal_refusal(created.message())) refusal_ = created.message();
      return created.error();
    }
    refusal_.clear();
    const std::string handle = lookup_string(created->results.get(), "session_handle");
    if (created->code != kResponseSuccess || handle.empty()) {
      return MakeError("the desktop portal did not create a session");
    }
    auto session = std::make_unique<Session>(bus, handle);

    const std::optional<std::string> restore_token = token_file_.load();
    auto selected = call_request(
        bus, kRemoteDesktopInterface, "SelectDevices",
        [&](const std::string& handle_token) {
          return g_variant_new(
              "(o@a{sv})", handle.c_str(), options_with(handle_token, [&](GVariantBuilder* b) {
                g_variant_builder_add(b, "{sv}", "types", g_variant_new_uint32(kDeviceKeyboard));
                g_variant_builder_add(b, "{sv}", "persist_mode",
                                      g_variant_new_uint32(kPersistUntilRevoked));
                if (restore_token) {
                  g_variant_builder_add(b, "{sv}", "restore_token",
                                        g_variant_new_string(restore_token->c_str()));
                }
              }));
        },
        options_.answer_deadline);
    if (!selected.ok()) return selected.error();
    if (selected->code != kResponseSuccess) {
      return MakeError("the desktop portal refused a keyboard");
    }

    auto started = call_request(
        bus, kRemoteDesktopInterface, "Start",
        [&](const std::string& handle_token) {
          return g_variant_new("(os@a{sv})", handle.c_str(), "", options_with(handle_token));
        },
        options_.consent_deadline);
    if (!started.ok()) return started.error();
    std::uint32_t devices = 0;
    g_variant_lookup(started->results.get(), "devices", "u", &devices);
    if (started->code != kResponseSuccess || (devices & kDeviceKeyboard) == 0) {
      // The old token was used up or is not honoured any more.
      token_file_.clear();
      consent_ = PasteConsent::kRefused;
      return MakeError(started->code == kResponseCancelled
                           ? "the user declined paste keys in the desktop's dialog"
                           : "the desktop did not allow paste keys");
    }
    consent_ = PasteConsent::kAllowed;
    const std::string next_token = lookup_string(started->results.get(), "restore_token");
    if (next_token.empty()) {
      token_file_.clear();
    } else if (Status stored = token_file_.store(next_token); !stored.ok()) {
      log_line("paste keys: " + stored.message());
    }
    return session;
  }

  // What type_keys got through: the batch's events sent, and whether the
  // session refused a key (its own or a closing release).
  struct Typed {
    std::size_t sent = 0;
    bool broken = false;
  };

  // Sends `events` (with their evdev `codes`) in `session`, stopping at the
  // first key the portal refuses, then releases whatever the batch left
  // pressed.
  // REQUIRES: mutex_ held.
  Typed type_keys(const std::string& session, std::span<const KeyEvent> events,
                  const std::vector<std::uint32_t>& codes) {
    Typed typed;
    std::vector<std::uint32_t> held;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!notify_key(session, codes[i], events[i].up)) {
        typed.broken = true;
        break;
      }
      ++typed.sent;
      if (events[i].up) {
        std::erase(held, codes[i]);
      } else {
        held.push_back(codes[i]);
      }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      if (!notify_key(session, *it, true)) typed.broken = true;
    }
    return typed;
  }

  bool notify_key(const std::string& session, std::uint32_t code, bool up) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    auto done =
        call_portal(bus_.get(), kRemoteDesktopInterface, "NotifyKeyboardKeycode",
                    g_variant_new("(oa{sv}iu)", session.c_str(), &options,
                                  static_cast<gint32>(code), up ? kKeyReleased : kKeyPressed),
                    nullptr);
    if (!done.ok()) log_line("paste keys: " + done.message());
    return done.ok();
  }

  // On the keeper's thread, when a batch's linger may be over: closes the
  // open session unless a later batch extended the linger.
  void end_linger() {
    std::unique_ptr<Session> ending;
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
      const auto left = linger_end_ - std::chrono::steady_clock::now();
      if (left > std::chrono::steady_clock::duration::zero()) {
        // The timer's clock rounds; the batch that set linger_end_ has a
        // job of its own, so this one only covers rounding.
        keeper_.post([this] { end_linger(); }, std::chrono::ceil<std::chrono::milliseconds>(left));
        return;
      }
      ending = std::move(open_);
    }
    // The Close round trip runs without the lock: a batch meanwhile opens
    // a session of its own.
  }

  // On the keeper's thread: the desktop closed the session at `handle`
  // (revoked, or its own limits); the next batch opens a new one.
  void on_desktop_closed(const std::string& handle) {
    std::lock_guard lock(mutex_);
    if (open_ && open_->handle() == handle) {
      open_->forget();
      open_.reset();
    }
  }

  std::mutex mutex_;
  ConnectionPtr bus_;
  const PortalOptions options_;
  const RestoreTokenFile token_file_;
  PasteConsent consent_ = PasteConsent::kNotAsked;
  std::string refusal_;  // the portal's, at the latest CreateSession
  // The session the latest batch left open, and when its linger ends.
  std::unique_ptr<Session> open_;
  std::chrono::steady_clock::time_point linger_end_;
  // Last, so it stops first: its jobs use the members above, and the
  // session still open is closed after it, on the destroying thread.
  SessionKeeper keeper_;
};

}  // namespace

Result<std::unique_ptr<PortalKeyboard>> CreateRemoteDesktopKeyboard(const PortalOptions& options) {
  auto bus = connect_bus(options.bus_address);
  if (!bus.ok()) return bus.error();
  return std::unique_ptr<PortalKeyboard>(
      std::make_unique<RemoteDesktopKeyboard>(std::move(*bus), options));
}

}  // namespace pelta::platform::portal
