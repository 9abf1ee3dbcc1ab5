// AppState: the one shared application state, created once at start-up and
// alive until the process ends. Every command, event handler and background
// thread reaches it through AppContext.
//
// Locks: `db_mutex` guards the connection for a whole statement or
// transaction; `settings_mutex` (reader/writer) guards `settings`; the paste
// target and each status text have a mutex of their own. Lock order: db
// before settings; the status texts in the order hotkey_error, notice,
// update_available. No lock is held while the clipboard is open, while keys
// are sent or while an event is emitted. The listener's flags are atomics so
// it never waits for a command.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "db/database.h"
#include "db/settings.h"

namespace pelta::app {

// The window the popup was opened over, and whether paste may return to it.
struct PasteTarget {
  bool valid = false;
  std::uintptr_t window = 0;
};

// An optional status text behind its own small lock.
class GuardedText {
 public:
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  // Direct access for callers that take several texts in the fixed order.
  std::mutex& mutex() const { return mutex_; }
  const std::optional<std::string>& unlocked() const { return text_; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
};

struct AppState {
  AppState(std::filesystem::path db_path_in, std::unique_ptr<db::Database> database,
           db::Settings initial_settings)
      : db_path(std::move(db_path_in)),
        db(std::move(database)),
        settings(std::move(initial_settings)),
        recording(settings.recording_enabled && settings.consent_given) {}

  const std::filesystem::path db_path;
  // False in a process without the desktop (pelta-cli): nothing that needs
  // the desktop, such as launch at sign-in, is changed or reconciled.
  bool desktop = true;

  std::mutex db_mutex;
  const std::unique_ptr<db::Database> db;
  // Set by a capture whose prune removed items by the limits without
  // merging their text out of the search indexes; the retention pass
  // merges and clears it.
  std::atomic<bool> index_merge_owed{false};

  mutable std::shared_mutex settings_mutex;
  db::Settings settings;
  // Held across copy, change and save by everyone who changes part of the
  // settings, so two concurrent edits of different fields never undo each
  // other. Taken before `db_mutex`; never held while an event is emitted.
  std::mutex settings_edit_mutex;
  // Serialises changes of the global shortcut ("set_hotkey"), which register
  // it with the desktop before saving it. Only command workers take it, so
  // it may be held while the registration waits for the UI thread; never
  // taken on the UI thread.
  std::mutex hotkey_change_mutex;

  std::mutex popup_target_mutex;
  PasteTarget popup_target;
  // Set when the popup is asked to hide, cleared when it is asked to show.
  // The shell applies both on a later turn of its UI loop, so until then
  // the window still reads as visible: a second hide in that time (the
  // focus loss a hotkey's own key grab causes on X11, reported just after
  // the press that hid the popup) must not hide and announce it again.
  std::atomic<bool> popup_hide_requested{false};

  GuardedText hotkey_error;
  // The shortcut text of the latest registration the desktop accepted, for
  // the error of a desktop that answers later.
  GuardedText accepted_hotkey;
  GuardedText notice;
  GuardedText update_available;

  std::atomic<std::uintptr_t> monitor_hwnd{0};
  std::atomic<std::uint32_t> own_clipboard_seq{0};
  std::atomic<std::uint32_t> last_clipboard_seq{0};
  // The change whose owner last missed a read deadline, and how many
  // captures of it did so; listener thread only.
  std::atomic<std::uint32_t> busy_read_seq{0};
  std::atomic<int> busy_read_attempts{0};
  // The clipboard change last stored as a history row and that row's id;
  // written and read on the listener thread (the re-offer after the copying
  // application exited uses them).
  std::atomic<std::uint32_t> recorded_clipboard_seq{0};
  std::atomic<std::int64_t> recorded_entry_id{0};
  // A copy was skipped since its source could not be checked against the
  // excluded apps (logged once a run); listener thread only.
  std::atomic<bool> unjudged_copy_logged{false};
  std::atomic<bool> recording;
  std::atomic<bool> monitor_ok{false};
  // No notification area showed the tray icon after start-up.
  std::atomic<bool> tray_missing{false};

  // A copy of the settings taken under the shared lock.
  db::Settings settings_snapshot() const {
    std::shared_lock lock(settings_mutex);
    return settings;
  }
};

}  // namespace pelta::app
