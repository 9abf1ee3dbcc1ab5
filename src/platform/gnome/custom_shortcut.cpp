// GnomeCustomShortcut: the media-keys custom keybinding through GIO's
// GSettings.
#define G_SETTINGS_ENABLE_BACKEND
#include "platform/gnome/custom_shortcut.h"

#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/key_symbols.h"

namespace pelta::platform::gnome {
namespace {

// Writes, retargets, reads back and clears one keybinding entry in GNOME's settings. state(),
// add(), rebind() and remove() each open the two settings objects afresh through open_store(), so
// no GSettings object lives between calls. The entry sits at a fixed path, and is_ours() looks for
// that path in the list; being listed is what counts as installed, whatever values the entry
// holds. The three writers end with g_settings_sync() once their changes are made.
constexpr const char* kListKey = "custom-keybindings";

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectDeleter>;

struct SchemaSourceDeleter {
  void operator()(GSettingsSchemaSource* source) const { g_settings_schema_source_unref(source); }
};
struct SchemaDeleter {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

std::string missing_reason() {
  return std::string("GNOME's keyboard shortcut settings (") + kMediaKeysSchema +
         ") are not installed";
}

// The two settings objects our entry needs, or the reason they can't be
// had.
struct Store {
  // Both objects are set when `error` is empty and both are null otherwise, so callers test
  // `error` before they touch either.
  Owned<GSettings> list;
  Owned<GSettings> entry;
  std::string error;
};

Store open_store(const CustomShortcutOptions& options) {
  Store store;
  std::unique_ptr<GSettingsSchemaSource, SchemaSourceDeleter> own_source;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!options.schema_dir.empty()) {
    // The source gets no parent, so even the recursive lookups below can't fall through to the
    // system's schemas. A folder that can't be opened leaves null here and ends in the
    // missing-schema error.
    own_source.reset(g_settings_schema_source_new_from_directory(options.schema_dir.c_str(),
                                                                 nullptr, FALSE, nullptr));
    source = own_source.get();
  }
  if (source == nullptr) {
    store.error = missing_reason();
    return store;
  }
  std::unique_ptr<GSettingsSchema, SchemaDeleter> list_schema(
      g_settings_schema_source_lookup(source, kMediaKeysSchema, TRUE));
  std::unique_ptr<GSettingsSchema, SchemaDeleter> entry_schema(
      g_settings_schema_source_lookup(source, kCustomKeybindingSchema, TRUE));
  // GLib aborts the program when a key its schema lacks is read, and settings can't be made
  // without a schema. Checking all three here turns an absent GNOME component into an ordinary
  // error.
  if (!list_schema || !entry_schema || !g_settings_schema_has_key(list_schema.get(), kListKey)) {
    store.error = missing_reason();
    return store;
  }
  // Left null, this makes GSettings use the default store. The reference held here ends on return;
  // the settings objects keep their own.
  Owned<GSettingsBackend> backend;
  if (!options.keyfile.empty()) {
    backend.reset(g_keyfile_settings_backend_new(options.keyfile.c_str(), "/", nullptr));
  }
  store.list.reset(g_settings_new_full(list_schema.get(), backend.get(), nullptr));
  // The entry's schema is relocatable, so it has no path of its own and must be given one; the
  // list's schema brings its path, hence the null above.
  store.entry.reset(g_settings_new_full(entry_schema.get(), backend.get(), kCustomKeybindingPath));
  return store;
}

std::vector<std::string> listed(GSettings* list) {
  std::vector<std::string> paths;
  gchar** values = g_settings_get_strv(list, kListKey);
  for (gchar** v = values; v && *v; ++v) paths.emplace_back(*v);
  g_strfreev(values);
  return paths;
}

Status set_listed(GSettings* list, const std::vector<std::string>& paths) {
  // These pointers borrow from `paths`, which must stay unchanged until the call below is done.
  // The closing null ends the array, so empty `paths` store an empty list.
  std::vector<const gchar*> values;
  for (const std::string& p : paths) values.push_back(p.c_str());
  values.push_back(nullptr);
  if (!g_settings_set_strv(list, kListKey, values.data())) {
    return MakeError("GNOME refused the shortcut list");
  }
  return {};
}

bool is_ours(const std::string& path) { return path == kCustomKeybindingPath; }

}  // namespace

std::optional<std::string> gnome_accelerator(const Accelerator& accelerator) {
  const std::optional<std::string> key = keysym_name_of(accelerator.key);
  if (!key) return std::nullopt;
  // The modifiers come out in this fixed order, whatever the order of their bits: Shift, Alt and
  // Control with a key named v give "<Control><Alt><Shift>v".
  std::string text;
  if (accelerator.modifiers & kModSuper) text += "<Super>";
  if (accelerator.modifiers & kModControl) text += "<Control>";
  if (accelerator.modifiers & kModAlt) text += "<Alt>";
  if (accelerator.modifiers & kModShift) text += "<Shift>";
  return text + *key;
}

std::string show_popup_command_line(const std::string& program) {
  // Quoting keeps a path with spaces as one word: /opt/my app/pelta becomes '/opt/my app/pelta'
  // --show-popup. The flag is added after quoting so that it stays a separate argument.
  gchar* quoted = g_shell_quote(program.c_str());
  std::string line = std::string(quoted) + " --show-popup";
  g_free(quoted);
  return line;
}

GnomeCustomShortcut::GnomeCustomShortcut(CustomShortcutOptions options)
    : options_(std::move(options)) {}

CustomShortcutState GnomeCustomShortcut::state() {
  CustomShortcutState state;
  Store store = open_store(options_);
  if (!store.error.empty()) {
    state.reason = store.error;
    state.summary = "bind \"pelta --show-popup\" in GNOME's keyboard settings";
    return state;
  }
  state.available = true;
  const std::vector<std::string> paths = listed(store.list.get());
  state.installed = std::any_of(paths.begin(), paths.end(), is_ours);
  if (state.installed) {
    // Read only for a listed entry. GSettings returns a newly allocated string, which is copied
    // into the state and then freed.
    gchar* binding = g_settings_get_string(store.entry.get(), "binding");
    state.binding = binding;
    g_free(binding);
    state.summary = "GNOME shortcut " + state.binding;
  } else {
    state.summary = "add the GNOME shortcut in settings";
  }
  return state;
}

Status GnomeCustomShortcut::add(const Accelerator& accelerator) {
  const std::optional<std::string> binding = gnome_accelerator(accelerator);
  if (!binding) return MakeError("GNOME has no name for this shortcut's key");
  Store store = open_store(options_);
  if (!store.error.empty()) return MakeError(store.error);
  // The entry is complete before it is listed: GNOME never sees half of it.
  GSettings* entry = store.entry.get();
  if (!g_settings_set_string(entry, "name", kCustomShortcutName) ||
      !g_settings_set_string(entry, "command", show_popup_command_line(options_.program).c_str()) ||
      !g_settings_set_string(entry, "binding", binding->c_str())) {
    return MakeError("GNOME refused the shortcut");
  }
  std::vector<std::string> paths = listed(store.list.get());
  // Adding again rewrites the entry's three values above but doesn't list the path a second time.
  if (std::none_of(paths.begin(), paths.end(), is_ours)) {
    paths.emplace_back(kCustomKeybindingPath);
    PELTA_RETURN_IF_ERROR(set_listed(store.list.get(), paths));
  }
  // GSettings writes return before they reach the store; this waits for them, so they aren't lost
  // if the program exits soon after.
  g_settings_sync();
  return {};
}

Status GnomeCustomShortcut::rebind(const Accelerator& accelerator) {
  const std::optional<std::string> binding = gnome_accelerator(accelerator);
  if (!binding) return MakeError("GNOME has no name for this shortcut's key");
  Store store = open_store(options_);
  if (!store.error.empty()) return MakeError(store.error);
  const std::vector<std::string> paths = listed(store.list.get());
  // An unlisted entry is a success with nothing written, so a changed hotkey never brings back a
  // shortcut the user has removed.
  if (std::none_of(paths.begin(), paths.end(), is_ours)) return {};
  if (!g_settings_set_string(store.entry.get(), "binding", binding->c_str())) {
    return MakeError("GNOME refused the shortcut");
  }
  g_settings_sync();
  return {};
}

Status GnomeCustomShortcut::remove() {
  Store store = open_store(options_);
  if (!store.error.empty()) return MakeError(store.error);
  std::vector<std::string> paths = listed(store.list.get());
  // Takes out each occurrence of our path and keeps the others in order. The list is written only
  // if something was found.
  const auto ours = std::remove_if(paths.begin(), paths.end(), is_ours);
  if (ours != paths.end()) {
    paths.erase(ours, paths.end());
    PELTA_RETURN_IF_ERROR(set_listed(store.list.get(), paths));
  }
  // Runs after unlisting, so GNOME doesn't see a listed entry lose its values one by one. It also
  // runs when nothing was listed, which clears values left behind by an entry that was only
  // unlisted.
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(store.entry.get(), key);
  g_settings_sync();
  return {};
}

}  // namespace pelta::platform::gnome
