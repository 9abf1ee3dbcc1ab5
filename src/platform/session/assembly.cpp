// AssemblePorts: builds exactly the ports a session's plan names.
#include <utility>

#include "base/log.h"
#include "platform/copied_only_keyboard.h"
#include "platform/gnome/compositor_pid.h"
#include "platform/gnome/custom_shortcut.h"
#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/gnome_hotkeys.h"
#include "platform/kde/fake_input_keyboard.h"
#include "platform/kde/kglobalaccel_hotkeys.h"
#include "platform/manual_hotkeys.h"
#include "platform/portal/portal_ports.h"
#include "platform/session/session_ports.h"
#include "platform/sway/sway_hotkeys.h"
#include "platform/wayland/selection_watch.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/wayland_listener_host.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_listener_host.h"

namespace pelta::platform::session {

namespace {

// The longest a change waits for the window list to catch up.
constexpr std::chrono::milliseconds kWindowListCatchUp{250};

// The words for a keyboard route in take_first's failure text. The switch has no default, so a
// compiler can warn when a new enumerator lacks a case.
const char* name_of(KeyboardVia via) {
  switch (via) {
    case KeyboardVia::kXTest:
      return "XTest";
    case KeyboardVia::kVirtualKeyboard:
      return "the virtual keyboard";
    case KeyboardVia::kKwinFakeInput:
      return "KWin's fake input";
    case KeyboardVia::kPortal:
      return "the desktop portal";
    case KeyboardVia::kCopiedOnly:
      return "none";
  }
  return "?";
}

// Shares its name with the keyboard overload so that the take_first template can call
// name_of(choice.via) for either kind of choice.
const char* name_of(HotkeysVia via) {
  switch (via) {
    case HotkeysVia::kXGrab:
      return "the X key grab";
    case HotkeysVia::kPortal:
      return "the desktop portal";
    case HotkeysVia::kKGlobalAccel:
      return "kglobalaccel";
    case HotkeysVia::kSwayBinding:
      return "sway's IPC";
    case HotkeysVia::kGnomeShortcut:
      return "GNOME's custom shortcut";
    case HotkeysVia::kManual:
      return "none";
  }
  return "?";
}

// Translates the plan's enum into the Wayland desktop's own one; kNone, and a value outside the
// enumerators, both end at kNone.
wayland::WaylandDesktop::WindowList window_list_of(WindowList list) {
  switch (list) {
    case WindowList::kForeignToplevels:
      return wayland::WaylandDesktop::WindowList::kForeignToplevels;
    case WindowList::kPlasmaWindows:
      return wayland::WaylandDesktop::WindowList::kPlasmaWindows;
    case WindowList::kNone:
      break;
  }
  return wayland::WaylandDesktop::WindowList::kNone;
}

}  // namespace

// Builds one session's ports in order: clipboard, desktop, listener,
// keyboard, hotkeys (each may lean on those before it).
class Assembly {
 public:
  // `facts` and `plan` are held by reference and must outlive build(). The options are moved in,
  // and portal_ is copied out of options_, so options_ has to stay declared before it.
  Assembly(const SessionFacts& facts, const PortPlan& plan, AssemblyOptions options)
      : facts_(facts),
        plan_(plan),
        options_(std::move(options)),
        portal_(options_.portal),
        ports_(std::make_unique<SessionPorts>()) {}

  // A step runs only if those before it succeeded. With `input_only` the clipboard, desktop and
  // listener steps are skipped, so the keyboard and hotkeys steps must not rely on members those
  // set. Good for one call: success moves ports_ out.
  Result<std::unique_ptr<SessionPorts>> build(bool input_only) {
    if (!plan_.error.empty()) return MakeError(plan_.error);
    Status built;
    if (!input_only) {
      built = build_clipboard();
      if (built.ok()) built = build_desktop();
      if (built.ok()) built = build_listener();
    }
    if (built.ok()) built = build_keyboard();
    if (built.ok()) built = build_hotkeys();
    if (!built.ok()) {
      if (plan_.desktop == DesktopVia::kGnome) {
        return MakeError("GNOME's XWayland display is not reachable (" + built.message() +
                         "): Pelta sees copies on GNOME through XWayland");
      }
      return built.error();
    }
    // Both pointers are set here, because take_first returns success only after storing the choice
    // it took.
    ports_->session_ = session_with(plan_, *keyboard_choice_, *hotkeys_choice_);
    // Filled only where the portal route was the one that started, so either may be null while the
    // other is set.
    if (portal_keyboard_ || portal_hotkeys_) {
      ports_->session_.grants = portal::MakePortalGrants(portal_keyboard_, portal_hotkeys_);
    }
    return std::move(ports_);
  }

 private:
  // Hands a part to the SessionPorts and returns a plain pointer for wiring later parts. Calls
  // that spell out T let a result that is not yet a shared_ptr convert to one, which template
  // deduction alone would not do.
  template <class T>
  T* keep(std::shared_ptr<T> part) {
    return ports_->keep(std::move(part));
  }

  // Sets either x11_clipboard_, or selection_ together with wayland_clipboard_. build_listener()
  // tells the two cases apart by x11_clipboard_ being null.
  Status build_clipboard() {
    if (plan_.clipboard == ClipboardVia::kX11) {
      auto clipboard = x11::X11Clipboard::Create(facts_.x_display);
      if (!clipboard.ok()) return clipboard.error();
      x11_clipboard_ = keep<x11::X11Clipboard>(std::move(*clipboard));
      x11_clipboard_->set_fetch_settle(plan_.fetch_settle);
      ports_->clipboard_ = x11_clipboard_;
      return {};
    }
    auto selection = wayland::SelectionWatch::Start(facts_.wayland_display);
    if (!selection.ok()) return selection.error();
    // Kept before the clipboard is made, because the clipboard is constructed from a reference to
    // it.
    selection_ = keep<wayland::SelectionWatch>(std::move(*selection));
    wayland_clipboard_ = keep(std::make_shared<wayland::WaylandClipboard>(*selection_));
    ports_->clipboard_ = wayland_clipboard_;
    return {};
  }

  Status build_desktop() {
    if (plan_.desktop == DesktopVia::kWayland) {
      std::optional<sway::SwayIpc> sway;
      // An empty socket path means no sway IPC, and the optional stays empty.
      if (!facts_.sway_socket.empty()) sway.emplace(facts_.sway_socket);
      auto desktop = wayland::WaylandDesktop::Create(facts_.wayland_display, std::move(sway),
                                                     window_list_of(plan_.window_list));
      if (!desktop.ok()) return desktop.error();
      wayland_desktop_ = keep<wayland::WaylandDesktop>(std::move(*desktop));
      ports_->desktop_ = wayland_desktop_;
      return {};
    }
    // Every plan that is not kWayland starts from the X11 desktop, GNOME included.
    auto desktop = x11::X11Desktop::Create(facts_.x_display);
    if (!desktop.ok()) return desktop.error();
    ports_->desktop_ = keep<x11::X11Desktop>(std::move(*desktop));
    if (plan_.desktop == DesktopVia::kGnome) {
      // Substitutes a callback that answers false, because calling an empty std::function throws.
      auto focused = options_.own_window_focused ? options_.own_window_focused
                                                 : std::function<bool()>([] { return false; });
      // Wraps the X11 desktop instead of replacing it: the argument is read before the assignment,
      // so it still names the X11 port, which stays kept as a part of its own. An unknown
      // compositor pid is passed as 0.
      ports_->desktop_ = keep(std::make_shared<gnome::GnomeDesktop>(
          *ports_->desktop_, std::move(focused), gnome::wayland_compositor_pid().value_or(0)));
    }
    return {};
  }

  // Needs build_clipboard() and build_desktop() to have run. The Wayland branch calls catch_up
  // through wayland_desktop_, so a plan with the Wayland clipboard must also choose
  // DesktopVia::kWayland. Its lambda copies that pointer rather than capturing `this`, as the
  // Assembly is gone by the time copies arrive.
  Status build_listener() {
    if (x11_clipboard_) {
      ports_->listener_host_ = keep(
          std::make_shared<x11::X11ListenerHost>(facts_.x_display, x11_clipboard_->selection()));
      return {};
    }
    // A copy is judged by the window in front when it was made: the window
    // list catches up with the compositor before each change is handled (a
    // compositor that does not answer in time holds no copy back for long).
    ports_->listener_host_ = keep(std::make_shared<wayland::WaylandListenerHost>(
        *selection_, *wayland_clipboard_,
        [desktop = wayland_desktop_] { desktop->catch_up(kWindowListCatchUp); }));
    return {};
  }

  Status build_keyboard() {
    return take_first(plan_.keyboards, "paste keys", &Assembly::make_keyboard, ports_->keyboard_,
                      keyboard_choice_);
  }

  // Takes the first of `choices` that `make` starts: its port into `port`
  // and the choice into `taken`. The ones that did not start are logged
  // under `what` once one did; the error names them all where none did.
  template <class Choice, class Port>
  Status take_first(const std::vector<Choice>& choices, const char* what,
                    Result<Port*> (Assembly::*make)(const Choice&), Port*& port,
                    const Choice*& taken) {
    // Grows by one entry per failed choice: if the virtual keyboard fails with "a" and the portal
    // with "b", it reads "the virtual keyboard: a; the desktop portal: b".
    std::string failures;
    for (const Choice& choice : choices) {
      Result<Port*> made = (this->*make)(choice);
      if (made.ok()) {
        port = *made;
        // Points into the plan's own vector, which is why the loop variable must be a reference
        // and the plan must stay alive until build() has read the choice.
        taken = &choice;
        if (!failures.empty()) log_line(std::string(what) + ": " + failures);
        return {};
      }
      failures +=
          std::string(failures.empty() ? "" : "; ") + name_of(choice.via) + ": " + made.message();
    }
    // An empty list of choices also ends here, with an empty text.
    return MakeError(failures);
  }

  // Returns a port the SessionPorts already keeps, or an error that makes take_first go on to the
  // next choice.
  Result<Keyboard*> make_keyboard(const KeyboardChoice& choice) {
    switch (choice.via) {
      case KeyboardVia::kXTest: {
        auto keyboard = x11::X11Keyboard::Create(facts_.x_display);
        if (!keyboard.ok()) return keyboard.error();
        return keep<x11::X11Keyboard>(std::move(*keyboard));
      }
      case KeyboardVia::kVirtualKeyboard: {
        auto keyboard = wayland::VirtualKeyboard::Create(facts_.wayland_display);
        if (!keyboard.ok()) return keyboard.error();
        return keep<wayland::VirtualKeyboard>(std::move(*keyboard));
      }
      case KeyboardVia::kKwinFakeInput: {
        auto keyboard = kde::FakeInputKeyboard::Create(facts_.wayland_display);
        if (!keyboard.ok()) return keyboard.error();
        return keep<kde::FakeInputKeyboard>(std::move(*keyboard));
      }
      case KeyboardVia::kPortal: {
        // This connects to the bus and reads the stored token but opens no session, so success
        // does not mean the user allowed paste keys; that is asked when a batch is sent. Choices
        // listed after the portal are therefore tried only when the bus cannot be reached.
        auto keyboard = portal::CreateRemoteDesktopKeyboard(portal_);
        if (!keyboard.ok()) return keyboard.error();
        // Also held here as a shared_ptr, because build() shares the keyboard with the grants
        // object.
        portal_keyboard_ = std::move(*keyboard);
        return keep(portal_keyboard_);
      }
      case KeyboardVia::kCopiedOnly:
        // Has no error path, so choices listed after this one are not reached.
        return keep(std::make_shared<CopiedOnlyKeyboard>(choice.copied_only_reason));
    }
    return MakeError("unknown keyboard");
  }

  Status build_hotkeys() {
    return take_first(plan_.hotkeys, "hotkey", &Assembly::make_hotkeys, ports_->hotkeys_,
                      hotkeys_choice_);
  }

  // Besides returning the port, some routes fill extra hooks of the SessionPorts
  // (focus_loss_gate_, activation_token_, desktop_shortcut_). They do so only once their port
  // exists, so a choice that fails leaves no hook behind for the next one.
  Result<Hotkeys*> make_hotkeys(const HotkeysChoice& choice) {
    switch (choice.via) {
      case HotkeysVia::kXGrab: {
        auto hotkeys = x11::X11Hotkeys::Create(facts_.x_display, options_.post_to_ui);
        if (!hotkeys.ok()) return hotkeys.error();
        x11::X11Hotkeys* grab = keep<x11::X11Hotkeys>(std::move(*hotkeys));
        // Captures a plain pointer, so the gate may be called only while the SessionPorts still
        // keeps the grab.
        ports_->focus_loss_gate_ = [grab](std::function<void()> report) {
          grab->after_pending_events(std::move(report));
        };
        return grab;
      }
      case HotkeysVia::kPortal: {
        auto hotkeys = portal::CreateGlobalShortcutsHotkeys(portal_, options_.post_to_ui);
        if (!hotkeys.ok()) return hotkeys.error();
        portal_hotkeys_ = std::move(*hotkeys);
        // The lambda takes the raw pointer and does not prolong the port's life; portal_hotkeys_
        // itself goes to the grants in build().
        ports_->activation_token_ = [hotkeys = portal_hotkeys_.get()] {
          return hotkeys->activation_token();
        };
        return keep(portal_hotkeys_);
      }
      case HotkeysVia::kKGlobalAccel: {
        auto hotkeys = kde::KGlobalAccelHotkeys::Create(options_.post_to_ui);
        if (!hotkeys.ok()) return hotkeys.error();
        return keep<kde::KGlobalAccelHotkeys>(std::move(*hotkeys));
      }
      // Reports no failure at this point, so a later choice in the plan is not tried even if sway
      // does not answer.
      case HotkeysVia::kSwayBinding:
        return keep(
            std::make_shared<sway::SwayHotkeys>(sway::SwayIpc(facts_.sway_socket), facts_.program));
      case HotkeysVia::kGnomeShortcut: {
        // Kept as a part of its own, since GnomeHotkeys is built on a reference to it and
        // desktop_shortcut_ points at it too.
        auto* shortcut = keep(std::make_shared<gnome::GnomeCustomShortcut>(
            gnome::CustomShortcutOptions{.program = facts_.program}));
        ports_->desktop_shortcut_ = shortcut;
        return keep(std::make_shared<gnome::GnomeHotkeys>(*shortcut));
      }
      case HotkeysVia::kManual:
        return keep(std::make_shared<ManualHotkeys>(choice.command));
    }
    return MakeError("unknown hotkey port");
  }

  const SessionFacts& facts_;
  const PortPlan& plan_;
  AssemblyOptions options_;
  portal::PortalOptions portal_;
  std::unique_ptr<SessionPorts> ports_;
  // What later parts are built on.
  x11::X11Clipboard* x11_clipboard_ = nullptr;
  // Borrowed, like the other plain pointers here: the SessionPorts owns the parts, and these serve
  // only while building.
  wayland::SelectionWatch* selection_ = nullptr;
  wayland::WaylandClipboard* wayland_clipboard_ = nullptr;
  wayland::WaylandDesktop* wayland_desktop_ = nullptr;
  std::shared_ptr<portal::PortalKeyboard> portal_keyboard_;
  std::shared_ptr<portal::PortalHotkeys> portal_hotkeys_;
  // The choices taken.
  const KeyboardChoice* keyboard_choice_ = nullptr;
  const HotkeysChoice* hotkeys_choice_ = nullptr;
};

// Drops the parts one by one from the back, because later parts hold references to earlier ones
// (the Wayland clipboard to its selection watch) and a container's own destructor need not go in
// that order.
SessionPorts::~SessionPorts() {
  while (!parts_.empty()) parts_.pop_back();
}

// The Assembly is a temporary that ends with this statement, so what the ports need later must be
// copied or kept, not reached through it.
Result<std::unique_ptr<SessionPorts>> AssemblePorts(const SessionFacts& facts, const PortPlan& plan,
                                                    AssemblyOptions options) {
  return Assembly(facts, plan, std::move(options)).build(false);
}

// Leaves the clipboard, desktop and listener ports as SessionPorts initialises them; the session
// info and any portal grants are still filled in.
Result<std::unique_ptr<SessionPorts>> AssembleInput(const SessionFacts& facts, const PortPlan& plan,
                                                    AssemblyOptions options) {
  return Assembly(facts, plan, std::move(options)).build(true);
}

}  // namespace pelta::platform::session
