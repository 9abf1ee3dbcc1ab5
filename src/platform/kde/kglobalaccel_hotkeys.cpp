// KGlobalAccelHotkeys: kglobalaccel's D-Bus interface (component
// registration, setShortcut, the component's pressed/released signals,
// the announcement of keys changed in KDE's settings).
#include "platform/kde/kglobalaccel_hotkeys.h"

#include <gio/gio.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"

namespace pelta::platform::kde {

namespace {

constexpr const char* kService = "org.kde.kglobalaccel";
constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// The action's names: component and action (unique, then shown to the user).
constexpr std::array<const char*, 4> kActionId = {"com.pelta.app", "show-popup", "Pelta",
                                                  "Open the clipboard history"};
// setShortcut flags: the program is present and sets this key itself
// (kglobalaccel's stored key for the action does not override it).
constexpr guint32 kSetPresent = 2;
constexpr guint32 kNoAutoloading = 4;
constexpr int kCallTimeoutMs = 5000;

// Qt's key numbers and modifier bits.
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;
// Every modifier bit Qt has (also the keypad and group-switch bits, which
// no Accelerator carries).
constexpr int kQtModifierMask = static_cast<int>(0xFE000000u);
constexpr std::pair<std::uint32_t, int> kQtModifiers[] = {
    {kModControl, kQtControl}, {kModAlt, kQtAlt}, {kModShift, kQtShift}, {kModSuper, kQtMeta}};
constexpr int kQtKeyF1 = 0x01000030;
// Virtual keys F1..F24 (0x70..0x87); the codes after them are other keys.
constexpr VirtualKey kVirtualKeyF1 = 0x70;
constexpr int kFunctionKeys = 24;
constexpr std::pair<VirtualKey, int> kQtKeys[] = {
    {0x08, 0x01000003}, {0x09, 0x01000001}, {0x0D, 0x01000004}, {0x1B, 0x01000000},
    {0x20, 0x20},       {0x21, 0x01000016}, {0x22, 0x01000017}, {0x23, 0x01000011},
    {0x24, 0x01000010}, {0x25, 0x01000012}, {0x26, 0x01000013}, {0x27, 0x01000014},
    {0x28, 0x01000015}, {0x2D, 0x01000006}, {0x2E, 0x01000007},
};
// Virtual keys are below this; the reverse mapping searches them all.
constexpr int kVirtualKeyCount = 0x100;
// A key sequence in kglobalaccel's announcements: up to four chords,
// unused ones 0.
constexpr gsize kChordsPerSequence = 4;

// The Qt key (no modifier bits) of virtual key `vk`, 0 when Qt has none.
// The one key table: qt_key_code and accelerator_of_qt_key both use it.
int qt_key(VirtualKey vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  if (vk >= kVirtualKeyF1 && vk < kVirtualKeyF1 + kFunctionKeys)
    return kQtKeyF1 + (vk - kVirtualKeyF1);
  for (const auto& [key, qt] : kQtKeys) {
    if (key == vk) return qt;
  }
  return 0;
}

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

GVariant* action_id() { return g_variant_new_strv(kActionId.data(), kActionId.size()); }

// One call to kglobalaccel; the error names the method.
Result<VariantPtr> call_kglobalaccel(GDBusConnection* bus, const char* method, GVariant* args,
                                     const char* reply_type) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, method, args, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw);
  ErrorPtr error(raw);
  if (!reply) {
    return MakeError(std::string("kglobalaccel refused ") + method + ": " +
                     (error ? error->message : "no answer"));
  }
  return VariantPtr(reply);
}

// Removes the action from kglobalaccel: true when it had it.
Result<bool> unregister_action(GDBusConnection* bus) {
  auto removed = call_kglobalaccel(bus, "unregister",
                                   g_variant_new("(ss)", kActionId[0], kActionId[1]), "(b)");
  if (!removed.ok()) return removed.error();
  gboolean had = FALSE;
  g_variant_get(removed->get(), "(b)", &had);
  return had != FALSE;
}

struct BusUnref {
  void operator()(GDBusConnection* bus) const { g_object_unref(bus); }
};
using BusPtr = std::unique_ptr<GDBusConnection, BusUnref>;

// The session bus when kglobalaccel runs on it, else null.
Result<BusPtr> kglobalaccel_bus() {
  if (!KGlobalAccelHotkeys::Offered()) return BusPtr();
  GError* raw = nullptr;
  BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!bus) return MakeError(std::string("no session bus: ") + (error ? error->message : ""));
  return bus;
}

}  // namespace

Result<bool> kglobalaccel_action_registered() {
  auto bus = kglobalaccel_bus();
  if (!bus.ok()) return bus.error();
  if (!*bus) return false;
  // Each action as its names: component and action first.
  auto actions = call_kglobalaccel(bus->get(), "allActionsForComponent",
                                   g_variant_new("(@as)", action_id()), "(aas)");
  if (!actions.ok()) return actions.error();
  VariantPtr list(g_variant_get_child_value(actions->get(), 0));
  const gsize count = g_variant_n_children(list.get());
  for (gsize i = 0; i < count; ++i) {
    VariantPtr names(g_variant_get_child_value(list.get(), i));
    gsize size = 0;
    const gchar** strings = g_variant_get_strv(names.get(), &size);
    const bool ours = size >= 2 && std::string(strings[0]) == kActionId[0] &&
                      std::string(strings[1]) == kActionId[1];
    g_free(strings);
    if (ours) return true;
  }
  return false;
}

Result<bool> unregister_kglobalaccel_action() {
  auto bus = kglobalaccel_bus();
  if (!bus.ok()) return bus.error();
  if (!*bus) return false;
  return unregister_action(bus->get());
}

std::optional<int> qt_key_code(const Accelerator& a) {
  int key = qt_key(a.key);
  if (key == 0) return std::nullopt;
  for (const auto& [bit, qt] : kQtModifiers) {
    if (a.modifiers & bit) key |= qt;
  }
  return key;
}

std::optional<Accelerator> accelerator_of_qt_key(int code) {
  const int key = code & ~kQtModifierMask;
  if (key == 0) return std::nullopt;
  Accelerator accelerator;
  int known_modifiers = 0;
  for (const auto& [bit, qt] : kQtModifiers) {
    known_modifiers |= qt;
    if (code & qt) accelerator.modifiers |= bit;
  }
  if ((code & kQtModifierMask & ~known_modifiers) != 0) return std::nullopt;
  for (int vk = 1; vk < kVirtualKeyCount; ++vk) {
    if (qt_key(static_cast<VirtualKey>(vk)) == key) {
      accelerator.key = static_cast<VirtualKey>(vk);
      return accelerator;
    }
  }
  return std::nullopt;
}

struct KGlobalAccelHotkeys::State {
  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  std::vector<guint> subscriptions;
  PostToUi post;

  std::mutex mutex;
  HotkeyHandler handler;
  HotkeyChangeHandler change_handler;
  std::optional<Accelerator> bound;
  // The key register_hotkey() is giving the action: its own echo is no
  // change of the user's.
  std::optional<Accelerator> setting;

  ~State() {
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    if (thread.joinable()) {
      // Quit from inside the loop: a quit before the loop ran would be lost.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(quit, context);
      g_source_unref(quit);
      thread.join();
    }
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
    if (bus) g_object_unref(bus);
  }

  Result<VariantPtr> call(const char* method, GVariant* args, const char* reply_type) {
    return call_kglobalaccel(bus, method, args, reply_type);
  }

  // Gives the action the key `code`: true when it got it, false when
  // another program holds it.
  Result<bool> set_shortcut(int code) {
    // The action is registered again: unregister_all() removed it.
    if (auto r = call("doRegister", g_variant_new("(@as)", action_id()), "()"); !r.ok()) {
      return r.error();
    }
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", code);
    auto set =
        call("setShortcut",
             g_variant_new("(@asaiu)", action_id(), &keys, kSetPresent | kNoAutoloading), "(ai)");
    if (!set.ok()) return set.error();
    // kglobalaccel answers with the keys the action got: a key another
    // program holds is left out.
    VariantPtr given(g_variant_get_child_value(set->get(), 0));
    gsize count = 0;
    const auto* given_keys =
        static_cast<const gint32*>(g_variant_get_fixed_array(given.get(), &count, sizeof(gint32)));
    return count == 1 && given_keys[0] == code;
  }

  // Runs `task` where the UI thread's queue puts it, or here without one.
  void post_task(std::function<void()> task) {
    if (post) {
      post(std::move(task));
    } else {
      task();
    }
  }

  // kglobalaccel's announcement that the keys of an action changed, sent
  // when KDE's settings give another program's action other keys.
  static void on_keys_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* params, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(asa(ai))"))) return;
    VariantPtr id(g_variant_get_child_value(params, 0));
    gsize id_size = 0;
    const gchar** names = g_variant_get_strv(id.get(), &id_size);
    const bool ours = id_size >= 2 && std::string(names[0]) == kActionId[0] &&
                      std::string(names[1]) == kActionId[1];
    g_free(names);
    if (!ours) return;

    // Each sequence is up to four chords; one chord alone is an Accelerator.
    VariantPtr sequences(g_variant_get_child_value(params, 1));
    const gsize count = g_variant_n_children(sequences.get());
    std::vector<Accelerator> keys;
    for (gsize i = 0; i < count; ++i) {
      VariantPtr sequence(g_variant_get_child_value(sequences.get(), i));
      VariantPtr chords(g_variant_get_child_value(sequence.get(), 0));
      gsize n = 0;
      const auto* codes =
          static_cast<const gint32*>(g_variant_get_fixed_array(chords.get(), &n, sizeof(gint32)));
      bool single = n >= 1 && n <= kChordsPerSequence;
      for (gsize c = 1; single && c < n; ++c) single = codes[c] == 0;
      if (!single) continue;
      if (auto accelerator = accelerator_of_qt_key(codes[0])) keys.push_back(*accelerator);
    }

    HotkeyChangeHandler handler;
    Accelerator chosen;
    {
      std::lock_guard lock(self->mutex);
      if (!self->bound && !self->setting) return;
      for (const Accelerator& key : keys) {
        // The key this program set (or sets now) is still there: its own
        // echo, or the user added a second key beside it.
        if (key == self->bound || key == self->setting) return;
      }
      if (keys.empty()) {
        log_line(count == 0 ? "kglobalaccel: the shortcut was removed in KDE's settings; the "
                              "stored shortcut stays"
                            : "kglobalaccel: KDE's new key for the shortcut has no name here; "
                              "the stored shortcut stays");
        return;
      }
      chosen = keys.front();
      self->bound = chosen;
      handler = self->change_handler;
    }
    if (handler) self->post_task([handler, chosen] { handler(chosen); });
  }

  // A press or release of the action, from kglobalaccel only.
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* member, GVariant* params, gpointer data) {
    auto* self = static_cast<State*>(data);
    const gchar* component = nullptr;
    const gchar* action = nullptr;
    gint64 timestamp = 0;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssx)"))) return;
    g_variant_get(params, "(&s&sx)", &component, &action, &timestamp);
    if (std::string(component) != kActionId[0] || std::string(action) != kActionId[1]) return;
    const HotkeyState state = std::string(member) == "globalShortcutReleased"
                                  ? HotkeyState::kReleased
                                  : HotkeyState::kPressed;
    HotkeyHandler handler;
    Accelerator accelerator;
    {
      std::lock_guard lock(self->mutex);
      if (!self->handler || !self->bound) return;
      handler = self->handler;
      accelerator = *self->bound;
    }
    self->post_task([handler, accelerator, state] { handler(accelerator, state); });
  }
};

bool KGlobalAccelHotkeys::Offered() {
  // Without an address GIO would try to launch a bus of its own.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
      !(runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus"))) {
    return false;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

Result<std::unique_ptr<KGlobalAccelHotkeys>> KGlobalAccelHotkeys::Create(PostToUi post_to_ui) {
  auto state = std::make_unique<State>();
  state->post = std::move(post_to_ui);
  GError* raw = nullptr;
  state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!state->bus) {
    return MakeError(std::string("no session bus: ") + (error ? error->message : ""));
  }
  if (auto r = state->call("doRegister", g_variant_new("(@as)", action_id()), "()"); !r.ok()) {
    return r.error();
  }
  auto component = state->call("getComponent", g_variant_new("(s)", kActionId[0]), "(o)");
  if (!component.ok()) return component.error();
  const gchar* path = nullptr;
  g_variant_get(component->get(), "(&o)", &path);
  // The signals are dispatched in the listening thread's context.
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  g_main_context_push_thread_default(state->context);
  for (const char* member : {"globalShortcutPressed", "globalShortcutReleased"}) {
    state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
        state->bus, kService, kComponentInterface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &State::on_signal, state.get(), nullptr));
  }
  state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
      state->bus, kService, kInterface, "yourShortcutsChanged", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &State::on_keys_changed, state.get(), nullptr));
  g_main_context_pop_thread_default(state->context);
  state->thread = std::thread([context = state->context, loop = state->loop] {
    pthread_setname_np(pthread_self(), "kglobalaccel");
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  return std::unique_ptr<KGlobalAccelHotkeys>(new KGlobalAccelHotkeys(std::move(state)));
}

KGlobalAccelHotkeys::KGlobalAccelHotkeys(std::unique_ptr<State> state) : state_(std::move(state)) {}

KGlobalAccelHotkeys::~KGlobalAccelHotkeys() { unregister_all(); }

void KGlobalAccelHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void KGlobalAccelHotkeys::set_change_handler(HotkeyChangeHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->change_handler = std::move(handler);
}

Status KGlobalAccelHotkeys::register_hotkey(const Accelerator& accelerator) {
  const std::optional<int> code = qt_key_code(accelerator);
  if (!code) return MakeError("KDE has no name for this key");
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.setting = accelerator;
  }
  Result<bool> given = s.set_shortcut(*code);
  {
    std::lock_guard lock(s.mutex);
    s.setting.reset();
    if (given.ok() && *given) s.bound = accelerator;
  }
  if (!given.ok()) return given.error();
  if (!*given) {
    unregister_all();
    return MakeError("the combination is taken by another application");
  }
  return {};
}

void KGlobalAccelHotkeys::unregister_all() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.bound.reset();
  }
  (void)unregister_action(s.bus);
}

}  // namespace pelta::platform::kde
