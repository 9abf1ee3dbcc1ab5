// The Keyboard and Hotkeys ports through the desktop portals (GDBus), for
// Wayland sessions whose compositor gives no other way: paste keys through
// RemoteDesktop (the user's consent once, kept as a restore token in the
// data folder) and the hotkey through GlobalShortcuts.
//
// Thread safety: as the ports say; the extra methods below may be called
// from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/session.h"

namespace pelta::platform::portal {

// How long a portal may take to answer a request no person sees.
inline constexpr std::chrono::milliseconds kPortalAnswerDeadline{10000};
// How long the user may take over the desktop's consent dialog.
inline constexpr std::chrono::milliseconds kConsentDeadline{120000};
// How long probe_portals waits for each of its questions.
inline constexpr std::chrono::milliseconds kProbeDeadline{3000};
// How long a paste-keys session stays open after its batch for the next
// batch to reuse. A snippet's caret steps follow the paste keys once the
// target fetched the text or after at most 500 ms (plus the core's polling
// and a loaded desktop's delays); a second covers that, so one paste
// starts one session and the desktop's indicator shows once, and the
// indicator goes off a second after the last key.
inline constexpr std::chrono::milliseconds kSessionLinger{1000};

struct PortalOptions {
  std::filesystem::path state_dir;  // the data folder: restore token file
  std::string app_id = "com.pelta.app";
  std::string bus_address;  // empty: the session bus
  // Tests shorten these; the program keeps the defaults.
  std::chrono::milliseconds answer_deadline = kPortalAnswerDeadline;
  std::chrono::milliseconds consent_deadline = kConsentDeadline;
  std::chrono::milliseconds session_linger = kSessionLinger;
};

// What the portal on this bus offers (one quick, bounded probe).
struct PortalOffer {
  bool remote_desktop_keyboard = false;
  bool global_shortcuts = false;
};
PortalOffer probe_portals(const PortalOptions& options);

using PasteConsent = SessionGrants::PasteKeys;

// Paste keys (the Keyboard port) through RemoteDesktop: a batch opens a
// session (keyboard only, persist_mode 2 with the stored restore token) or
// reuses the one the previous batch left open, sends the keys as evdev
// keycodes and releases every key it pressed; the session is closed from
// the keyboard's own thread once `session_linger` passes with no batch (or
// at once when the keyboard goes), so a paste and its caret steps share one
// session. A session the desktop closed or that refused a key is never
// used again. A batch of releases alone opens none. A refused, cancelled or
// unanswered consent, or a portal that refuses this program, inserts
// nothing (the paste stays copied, and refusal_reason() says which). The codes
// are the user's layout's: a layout that moves V moves the paste key. No key state can be read
// (can_tell_held_keys() is false): the paste gives held modifiers a fixed
// time to come up.
class PortalKeyboard : public Keyboard {
 public:
  // What the user answered last (kAllowed while a restore token is kept).
  virtual PasteConsent consent() = 0;
  // Drops the restore token and asks at once (opens and closes a session).
  virtual PasteConsent ask_again() = 0;
  // The portal's refusal of this program at the latest session it was
  // asked for (see kPortalRefusal), "" when it served it or was not asked.
  virtual std::string portal_refusal() = 0;
};
Result<std::unique_ptr<PortalKeyboard>> CreateRemoteDesktopKeyboard(const PortalOptions& options);

// The hotkey (the Hotkeys port) through GlobalShortcuts; presses and
// releases are posted to the UI thread with `post_to_ui`. register_hotkey()
// returns once the shortcuts session exists; binding the shortcut may open
// the desktop's dialog, so its answer comes later, through the outcome
// handler (posted the same way). A registration or unregister_all() while
// the dialog is open withdraws it.
class PortalHotkeys : public Hotkeys {
 public:
  // The activation token of the latest press handed to the handler ("" when
  // the portal sent none): read it in the handler, on the UI thread, to give
  // the popup focus.
  virtual std::string activation_token() = 0;
  // The trigger the desktop reports for the bound shortcut ("" before).
  virtual std::string trigger_description() = 0;
  // The portal's refusal of this program at the latest registration (see
  // kPortalRefusal), "" when it served it or none was made.
  virtual std::string portal_refusal() = 0;
};
Result<std::unique_ptr<PortalHotkeys>> CreateGlobalShortcutsHotkeys(
    const PortalOptions& options, std::function<void(std::function<void()>)> post_to_ui);

// The session's grants over the portal ports in use (either may be null).
std::shared_ptr<SessionGrants> MakePortalGrants(std::shared_ptr<PortalKeyboard> keyboard,
                                                std::shared_ptr<PortalHotkeys> hotkeys);

}  // namespace pelta::platform::portal
