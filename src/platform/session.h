// SessionInfo: what the desktop session is and what works in it, as the
// backend found at start (a fact for the log and the settings window; the
// core decides nothing from the texts).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelta::platform {

// One line item of "what works here": a label and its state ("yes", "no",
// "set in sway", "X11 apps only", …).
struct Capability {
  std::string label;
  std::string value;
  bool operator==(const Capability&) const = default;
};

// What the user granted this program in the desktop's own dialogs (the
// portals). It changes while the program runs, so it is read when asked.
//
// Thread safety: every method may be called from any thread;
// ask_paste_keys_again() blocks until the user answers.
class SessionGrants {
 public:
  // kNotNeeded: the paste keys here ask nobody (they are not the portal's).
  enum class PasteKeys { kNotNeeded, kNotAsked, kAllowed, kRefused };
  virtual ~SessionGrants() = default;
  // Whether the desktop lets this program type the paste keys.
  virtual PasteKeys paste_keys() = 0;
  // Forgets the stored consent and asks the user at once; the state after
  // their answer (kNotAsked when the desktop did not answer in time).
  virtual PasteKeys ask_paste_keys_again() = 0;
  // The hotkey's trigger as the desktop describes the one the user picked
  // ("Ctrl+Alt+V"); "" when the desktop binds none.
  virtual std::string hotkey_trigger() = 0;
  // Why the desktop's service refused this program the paste keys or the
  // hotkey outright, before any person was asked (it could not identify
  // the program, …); "" when it did not, or was not asked yet.
  virtual std::string paste_keys_refusal() = 0;
  virtual std::string hotkey_refusal() = 0;
};

struct SessionInfo {
  // The desktop ("X11", "sway", "KDE Plasma", "GNOME", …).
  std::string desktop = "X11";
  std::vector<Capability> capabilities;
  // False when windows carry no process (Wayland without a way to ask):
  // a paste target's unknown pid is then no reason to refuse.
  bool window_identity = true;
  // True when the desktop keeps a window list but withholds it from this
  // program (KWin without its grant): the window in front, and so the
  // source of a copy, is unknown where excluded apps were meant to apply.
  // (A desktop with no window list at all says "Source apps: no" instead.)
  bool window_list_withheld = false;
  // True when WindowFacts::class_name is the application's id
  // ("org.keepassxc.KeePassXC"), which names the application as an
  // executable would (Wayland); false when it is a window type (X11).
  bool window_class_is_app_id = false;
  // Set when paste keys or the hotkey go through the desktop's consent;
  // null when nothing here needs it.
  std::shared_ptr<SessionGrants> grants;
  // Set when nothing on this desktop can carry a shortcut for a program
  // (no compositor IPC, no portal): the command the user binds in the
  // desktop's own keyboard settings ("/usr/bin/pelta --show-popup").
  std::string manual_hotkey_command;
  bool operator==(const SessionInfo&) const = default;
};

}  // namespace pelta::platform
