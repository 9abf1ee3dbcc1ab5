// SessionPorts: the desktop ports one session runs with, built from its
// plan by AssemblePorts and owned in one place. No GTK, X11 or Wayland
// type crosses this header.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/desktop_shortcut.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"
#include "platform/portal/portal_ports.h"
#include "platform/session.h"
#include "platform/session/port_plan.h"
#include "platform/session/session_facts.h"

namespace pelta::platform::session {

using PostToUi = std::function<void(std::function<void()>)>;

struct AssemblyOptions {
  // The desktop portals' client: the application id they know this
  // program by, the data folder that keeps the restore token.
  portal::PortalOptions portal;
  // Runs a task on the UI thread (hotkey presses go there); empty: on the
  // thread that received them (tests).
  PostToUi post_to_ui;
  // True iff one of this program's windows has the keyboard (GNOME's
  // stand-in desktop asks); empty: never.
  std::function<bool()> own_window_focused;
};

class SessionPorts {
 public:
  SessionPorts() = default;
  SessionPorts(const SessionPorts&) = delete;
  SessionPorts& operator=(const SessionPorts&) = delete;
  // The parts go in the reverse order of their making: a port goes before
  // the parts it was built on.
  ~SessionPorts();

  // The ports (AssembleInput leaves the first three unset: do not call).
  Clipboard& clipboard() const { return *clipboard_; }
  ListenerHost& listener_host() const { return *listener_host_; }
  Desktop& desktop() const { return *desktop_; }
  Keyboard& keyboard() const { return *keyboard_; }
  Hotkeys& hotkeys() const { return *hotkeys_; }
  // The shortcut in the desktop's own settings, where it carries the
  // hotkey (GNOME); null elsewhere.
  DesktopShortcut* desktop_shortcut() const { return desktop_shortcut_; }
  const SessionInfo& session() const { return session_; }
  // Runs a window's focus-loss report once every hotkey press already
  // queued has been handed on (X11: the hotkey's own grab takes the focus
  // at the press); null: report at once.
  using FocusLossGate = std::function<void(std::function<void()>)>;
  const FocusLossGate& focus_loss_gate() const { return focus_loss_gate_; }
  // The activation token of the hotkey press being handled, for showing
  // the popup with focus (the portal's shortcuts); null elsewhere. Read on
  // the UI thread from the hotkey's handler.
  const std::function<std::string()>& activation_token() const { return activation_token_; }

  // The part of concrete type T the assembly made (tests reach their
  // transport's hooks through it); null when this session has none.
  template <class T>
  T* part() const {
    for (const auto& held : parts_) {
      if (auto* typed = dynamic_cast<Held<T>*>(held.get())) return typed->value.get();
    }
    return nullptr;
  }

 private:
  friend class Assembly;
  struct Part {
    virtual ~Part() = default;
  };
  template <class T>
  struct Held final : Part {
    explicit Held(std::shared_ptr<T> v) : value(std::move(v)) {}
    std::shared_ptr<T> value;
  };
  // Keeps `value` until the ports go; returns it.
  template <class T>
  T* keep(std::shared_ptr<T> value) {
    T* raw = value.get();
    parts_.push_back(std::make_unique<Held<T>>(std::move(value)));
    return raw;
  }
  std::vector<std::unique_ptr<Part>> parts_;
  Clipboard* clipboard_ = nullptr;
  ListenerHost* listener_host_ = nullptr;
  Desktop* desktop_ = nullptr;
  Keyboard* keyboard_ = nullptr;
  Hotkeys* hotkeys_ = nullptr;
  DesktopShortcut* desktop_shortcut_ = nullptr;
  SessionInfo session_;
  FocusLossGate focus_loss_gate_;
  std::function<std::string()> activation_token_;
};

// Builds the ports `plan` names for the session `facts` describe. Where a
// keyboard or hotkey choice fails to start, the next one serves (and the
// log says why); the error names the part that failed where none can.
Result<std::unique_ptr<SessionPorts>> AssemblePorts(const SessionFacts& facts, const PortPlan& plan,
                                                    AssemblyOptions options);

// Only the keyboard and the hotkeys of `plan`, with the session's lines
// and grants: the part the desktop's services decide, for tests without a
// display (clipboard, listener host and desktop stay null).
Result<std::unique_ptr<SessionPorts>> AssembleInput(const SessionFacts& facts, const PortPlan& plan,
                                                    AssemblyOptions options);

}  // namespace pelta::platform::session
