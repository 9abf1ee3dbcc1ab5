// PortalHotkeys over org.freedesktop.portal.GlobalShortcuts: the app id
// registered first, one session with one shortcut, the signals followed on
// a thread of its own and handed to the UI thread. Binding may open the
// desktop's dialog, so it is awaited on a thread of its own too, and its
// answer reaches the outcome handler: no caller waits for a person.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/key_symbols.h"
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_ports.h"

namespace pelta::platform::portal {
namespace {

constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRegistryInterface[] = "org.freedesktop.host.portal.Registry";
// The one shortcut this program binds, and what the desktop's dialog calls it.
constexpr char kShortcutId[] = "show-popup";
constexpr char kShortcutDescription[] = "Open Pelta";

// The trigger in the shortcuts specification's form ("CTRL+SHIFT+v"), or
// nothing when the key has no name there.
std::optional<std::string> portal_trigger(const Accelerator& accelerator) {
  const std::optional<std::string> key = keysym_name_of(accelerator.key);
  if (!key) return std::nullopt;
  std::string trigger;
  if (accelerator.modifiers & kModSuper) trigger += "LOGO+";
  if (accelerator.modifiers & kModControl) trigger += "CTRL+";
  if (accelerator.modifiers & kModAlt) trigger += "ALT+";
  if (accelerator.modifiers & kModShift) trigger += "SHIFT+";
  return trigger + *key;
}

// The trigger description of our shortcut in an a(sa{sv}) list, or "".
std::string trigger_of(GVariant* shortcuts) {
  if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) {
    return {};
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  std::string found;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    VariantPtr owned(properties);
    if (std::string_view(id) == kShortcutId)
      found = lookup_string(properties, "trigger_description");
  }
  return found;
}

// What the signal and binding threads and the tasks posted to the UI
// thread share.
struct Shared {
  std::mutex mutex;
  std::string session;  // the bound session's handle, "" when none
  Accelerator accelerator;
  HotkeyHandler handler;
  HotkeyOutcomeHandler outcome_handler;
  // Counts withdrawals: an answer whose request was withdrawn since is
  // dropped, even one already on its way to the UI thread.
  std::uint64_t generation = 0;
  std::string token;    // of the latest press handed to the handler
  std::string trigger;  // as the desktop describes it
  std::string refusal;  // the portal's, at the latest CreateSession
};

using CancellablePtr = std::unique_ptr<GCancellable, ObjectUnref>;

class GlobalShortcutsHotkeys final : public PortalHotkeys {
 public:
  GlobalShortcutsHotkeys(ConnectionPtr bus, PortalOptions options,
                         std::function<void(std::function<void()>)> post_to_ui)
      : bus_(std::move(bus)),
        options_(std::move(options)),
        post_to_ui_(std::move(post_to_ui)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { follow_signals(); });
    std::unique_lock lock(running_mutex_);
    running_changed_.wait(lock, [this] { return running_; });
  }

  ~GlobalShortcutsHotkeys() override {
    unregister_all();
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void set_handler(HotkeyHandler handler) override {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
  }

  void set_outcome_handler(HotkeyOutcomeHandler handler) override {
    std::lock_guard lock(shared_->mutex);
    shared_->outcome_handler = std::move(handler);
  }

  Status register_hotkey(const Accelerator& accelerator) override {
    const std::optional<std::string> trigger = portal_trigger(accelerator);
    if (!trigger) return MakeError("the desktop's shortcuts have no name for this key");
    std::lock_guard calls(call_mutex_);
    withdraw_binding();
    close_current();
    if (!app_registered_) {
      // Desktops that know the program from its .desktop file lack this
      // call; its failure changes nothing.
      (void)call_portal(bus_.get(), kRegistryInterface, "Register",
                        g_variant_new("(sa{sv})", options_.app_id.c_str(), nullptr), nullptr,
                        kProbeDeadline);
      app_registered_ = true;
    }
    const std::string session_token = new_token();
    auto created = call_request(
        bus_.get(), kShortcutsInterface, "CreateSession",
        [&](const std::string& handle_token) {
          GVariantBuilder o;
          g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&o, "{sv}", "handle_token",
                                g_variant_new_string(handle_token.c_str()));
          g_variant_builder_add(&o, "{sv}", "session_handle_token",
                                g_variant_new_string(session_token.c_str()));
          return g_variant_new("(a{sv})", &o);
        },
        options_.answer_deadline);
    {
      std::lock_guard lock(shared_->mutex);
      shared_->refusal =
          !created.ok() && is_portal_refusal(created.message()) ? created.message() : std::string();
    }
    if (!created.ok()) return created.error();
    const std::string session = lookup_string(created->results.get(), "session_handle");
    if (created->code != kResponseSuccess || session.empty()) {
      return MakeError("the desktop portal did not create a shortcuts session");
    }
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(shared_->mutex);
      generation = shared_->generation;
    }
    binding_cancel_.reset(g_cancellable_new());
    binder_ = std::thread([this, session, accelerator, trigger = *trigger, generation,
                           cancel = binding_cancel_.get()] {
      bind(session, accelerator, trigger, generation, cancel);
    });
    return {};
  }

  void unregister_all() override {
    std::lock_guard calls(call_mutex_);
    withdraw_binding();
    close_current();
  }

  std::string activation_token() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->token;
  }

  std::string trigger_description() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->trigger;
  }

  std::string portal_refusal() override {
    std::lock_guard lock(shared_->mutex);
    return shared_->refusal;
  }

 private:
  // The binding thread: asks the desktop to bind the shortcut in `session`
  // (the desktop may ask the user first) and hands its answer to the UI
  // thread. A declined, unanswered or withdrawn binding closes the session.
  void bind(const std::string& session, const Accelerator& accelerator, const std::string& trigger,
            std::uint64_t generation, GCancellable* cancel) {
    auto bound = call_request(
        bus_.get(), kShortcutsInterface, "BindShortcuts",
        [&](const std::string& handle_token) {
          GVariantBuilder properties;
          g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&properties, "{sv}", "description",
                                g_variant_new_string(kShortcutDescription));
          g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                g_variant_new_string(trigger.c_str()));
          GVariantBuilder shortcuts;
          g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
          g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
          GVariantBuilder o;
          g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&o, "{sv}", "handle_token",
                                g_variant_new_string(handle_token.c_str()));
          return g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &o);
        },
        options_.consent_deadline, cancel);
    Status outcome;
    if (!bound.ok()) {
      outcome = bound.error();
    } else if (bound->code != kResponseSuccess) {
      outcome = MakeError(bound->code == kResponseCancelled
                              ? "the shortcut was declined in the desktop's dialog"
                              : "the desktop did not bind the shortcut");
    }
    bool handed_over = false;
    {
      std::lock_guard lock(shared_->mutex);
      if (outcome.ok() && shared_->generation == generation) {
        VariantPtr shortcuts(g_variant_lookup_value(bound->results.get(), "shortcuts", nullptr));
        shared_->session = session;
        shared_->accelerator = accelerator;
        shared_->trigger = trigger_of(shortcuts.get());
        handed_over = true;
      }
    }
    // A session handed over is closed with the next withdrawal; any other
    // is this thread's to close.
    if (!handed_over) close_session(bus_.get(), session);
    if (g_cancellable_is_cancelled(cancel)) return;
    post_to_ui_([shared = shared_, accelerator, outcome, generation] {
      HotkeyOutcomeHandler handler;
      {
        std::lock_guard lock(shared->mutex);
        if (shared->generation != generation) return;
        handler = shared->outcome_handler;
      }
      if (handler) handler(accelerator, outcome);
    });
  }

  // Withdraws a binding still waiting for the desktop (its dialog goes
  // away) and drops every answer not yet delivered.
  // REQUIRES: call_mutex_ held.
  void withdraw_binding() {
    {
      std::lock_guard lock(shared_->mutex);
      ++shared_->generation;
    }
    if (binder_.joinable()) {
      g_cancellable_cancel(binding_cancel_.get());
      binder_.join();
    }
    binding_cancel_.reset();
  }

  // REQUIRES: call_mutex_ held.
  void close_current() {
    std::string session;
    {
      std::lock_guard lock(shared_->mutex);
      session = std::exchange(shared_->session, std::string());
      shared_->trigger.clear();
    }
    close_session(bus_.get(), session);
  }

  // The signal thread: subscribes on its own context, says it runs, and
  // follows the signals until the loop is quit.
  void follow_signals() {
    g_main_context_push_thread_default(context_);
    {
      std::shared_ptr<Shared> shared = shared_;
      auto post = post_to_ui_;
      auto on_press = [shared, post](HotkeyState state) {
        return [shared, post, state](GVariant* p) {
          const gchar* session = nullptr;
          const gchar* id = nullptr;
          guint64 timestamp = 0;
          GVariant* options = nullptr;
          g_variant_get(p, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
          VariantPtr owned(options);
          {
            std::lock_guard lock(shared->mutex);
            if (shared->session.empty() || shared->session != session) return;
          }
          if (std::string_view(id) != kShortcutId) return;
          const std::string token = lookup_string(options, "activation_token");
          post([shared, state, token] {
            HotkeyHandler handler;
            Accelerator accelerator;
            {
              std::lock_guard lock(shared->mutex);
              if (state == HotkeyState::kPressed) shared->token = token;
              handler = shared->handler;
              accelerator = shared->accelerator;
            }
            if (handler) handler(accelerator, state);
          });
        };
      };
      SignalSubscription activated(bus_.get(), kShortcutsInterface, "Activated", kPortalPath,
                                   on_press(HotkeyState::kPressed));
      SignalSubscription deactivated(bus_.get(), kShortcutsInterface, "Deactivated", kPortalPath,
                                     on_press(HotkeyState::kReleased));
      SignalSubscription changed(bus_.get(), kShortcutsInterface, "ShortcutsChanged", kPortalPath,
                                 [shared](GVariant* p) {
                                   const gchar* session = nullptr;
                                   GVariant* shortcuts = nullptr;
                                   g_variant_get(p, "(&o@a(sa{sv}))", &session, &shortcuts);
                                   VariantPtr owned(shortcuts);
                                   std::lock_guard lock(shared->mutex);
                                   if (shared->session == session)
                                     shared->trigger = trigger_of(shortcuts);
                                 });
      // Said from inside the loop, so a quit from now on ends it.
      GSource* idle = g_idle_source_new();
      g_source_set_callback(
          idle,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<GlobalShortcutsHotkeys*>(data);
            std::lock_guard lock(self->running_mutex_);
            self->running_ = true;
            self->running_changed_.notify_all();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
      g_source_attach(idle, context_);
      g_source_unref(idle);
      g_main_loop_run(loop_);
    }
    g_main_context_pop_thread_default(context_);
  }

  ConnectionPtr bus_;
  const PortalOptions options_;
  const std::function<void(std::function<void()>)> post_to_ui_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::mutex call_mutex_;  // one registration at a time
  bool app_registered_ = false;
  // The binding awaiting the desktop's answer, and how to withdraw it.
  // Guarded by call_mutex_.
  std::thread binder_;
  CancellablePtr binding_cancel_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::mutex running_mutex_;
  std::condition_variable running_changed_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<PortalHotkeys>> CreateGlobalShortcutsHotkeys(
    const PortalOptions& options, std::function<void(std::function<void()>)> post_to_ui) {
  auto bus = connect_bus(options.bus_address);
  if (!bus.ok()) return bus.error();
  return std::unique_ptr<PortalHotkeys>(
      std::make_unique<GlobalShortcutsHotkeys>(std::move(*bus), options, std::move(post_to_ui)));
}

}  // namespace pelta::platform::portal
