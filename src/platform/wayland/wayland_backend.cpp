// WaylandBackend: builds the Wayland ports.
#include "platform/wayland/wayland_backend.h"

#include <cstdlib>

#include "base/log.h"
#include "platform/copied_only_keyboard.h"
#include "platform/wayland/data_control.h"
#include "platform/wayland/fake_input_keyboard.h"
#include "platform/wayland/kglobalaccel_hotkeys.h"
#include "platform/wayland/wayland_parts.h"

namespace pelta::platform::wayland {

namespace {

// The longest a change waits for the window list to catch up.
constexpr std::chrono::milliseconds kWindowListCatchUp{250};

}  // namespace

Result<std::unique_ptr<WaylandBackend>> WaylandBackend::Create(WaylandOptions options) {
  auto parts = std::make_unique<Parts>();
  auto selection = SelectionWatch::Start(options.display);
  if (!selection.ok()) return selection.error();
  parts->selection = std::move(*selection);
  parts->clipboard = std::make_unique<WaylandClipboard>(*parts->selection);
  auto desktop = WaylandDesktop::Create(options.display, SwayIpc::FromEnvironment());
  if (!desktop.ok()) return desktop.error();
  parts->desktop = std::move(*desktop);
  // A copy is judged by the window in front when it was made: the window
  // list catches up with the compositor before each change is handled (a
  // compositor that does not answer in time holds no copy back for long).
  parts->listener_host = std::make_unique<WaylandListenerHost>(
      *parts->selection, *parts->clipboard,
      [desktop = parts->desktop.get()] { desktop->catch_up(kWindowListCatchUp); });
  WaylandSession& s = parts->session;
  s.kwin = parts->desktop->on_kwin();
  // The virtual keyboard where offered; KWin offers none to ordinary
  // clients but grants its fake input to a program that asks for it in
  // its installed .desktop file.
  if (auto keyboard = VirtualKeyboard::Create(options.display); keyboard.ok()) {
    parts->keyboard = std::move(*keyboard);
    s.paste_keys = true;
  } else if (auto fake = FakeInputKeyboard::Create(options.display); fake.ok()) {
    parts->keyboard = std::move(*fake);
    s.paste_keys = true;
    s.paste_keys_via = "KWin fake input";
  } else {
    log_line("wayland: no paste keys: " + keyboard.message() + "; " + fake.message());
    parts->keyboard = std::make_unique<CopiedOnlyKeyboard>(s.kwin ? kKwinRefusedPasteKeysReason
                                                                  : kNoPasteKeysReason);
  }
  // sway takes a binding over its IPC; KDE's kglobalaccel an action of
  // this program's component; elsewhere the user binds the command.
  auto sway = SwayIpc::FromEnvironment();
  if (!sway && KGlobalAccelHotkeys::Offered()) {
    if (auto kde = KGlobalAccelHotkeys::Create(options.post_to_ui); kde.ok()) {
      parts->hotkeys = std::move(*kde);
      s.hotkey_binder = "KDE";
    } else {
      log_line("wayland: kglobalaccel: " + kde.message());
    }
  }
  if (!parts->hotkeys) {
    auto hotkeys = std::make_unique<WaylandHotkeys>(std::move(sway), options.program);
    s.hotkey_binder = hotkeys->binder();
    parts->hotkeys = std::move(hotkeys);
  }
  s.clipboard_protocol = parts->selection->protocol_name();
  s.show_popup_command = show_popup_command(options.program);
  s.source_apps = parts->desktop->follows_toplevels();
  s.window_pids = parts->desktop->knows_pids();
  s.toplevel_protocol = parts->desktop->toplevel_protocol();
  return std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(parts)));
}

WaylandBackend::WaylandBackend(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

WaylandBackend::~WaylandBackend() {
  // The listener host stops observing before the selection thread goes.
  parts_->listener_host.reset();
}

Clipboard& WaylandBackend::clipboard() { return *parts_->clipboard; }
ListenerHost& WaylandBackend::listener_host() { return *parts_->listener_host; }
Desktop& WaylandBackend::desktop() { return *parts_->desktop; }
Keyboard& WaylandBackend::keyboard() { return *parts_->keyboard; }
Hotkeys& WaylandBackend::hotkeys() { return *parts_->hotkeys; }
const WaylandSession& WaylandBackend::session() const { return parts_->session; }

std::vector<Capability> session_capabilities(const WaylandSession& w) {
  std::string keys = w.kwin ? "no (KWin did not grant its fake input)" : "no";
  if (w.paste_keys) keys = w.paste_keys_via.empty() ? "yes" : "yes (" + w.paste_keys_via + ")";
  std::string sources = w.source_apps ? "yes" : "no";
  if (!w.source_apps && w.kwin) {
    sources =
        "no (KWin did not grant its window list): while apps are excluded, no copy is recorded";
  }
  return {{"Capture", "yes"},
          {"Paste keys", keys},
          {"Hotkey", w.hotkey_binder.empty() ? "bind \"" + w.show_popup_command + "\""
                                             : "set in " + w.hotkey_binder},
          {"Source apps", sources}};
}

bool wayland_clipboard_offered(const std::string& display) {
  auto conn = WaylandConnection::Open(display);
  return conn.ok() && pick_data_control(**conn) != nullptr;
}

std::string wayland_desktop_name() {
  if (std::getenv("SWAYSOCK")) return "sway";
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string desktop = current ? current : "";
  if (desktop.find("KDE") != std::string::npos) return "KDE Plasma";
  if (desktop.find("GNOME") != std::string::npos) return "GNOME";
  return desktop.empty() ? "Wayland" : desktop;
}

}  // namespace pelta::platform::wayland
