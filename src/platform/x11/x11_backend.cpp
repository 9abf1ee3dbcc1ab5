// X11Backend: creation and ownership of the X11 ports.
#include "platform/x11/x11_backend.h"

#include "platform/x11/x11_parts.h"

namespace pelta::platform::x11 {

// The first port that fails ends creation with its error, and the local `parts` then releases
// whatever was already built.
Result<std::unique_ptr<X11Backend>> X11Backend::Create(X11Options options) {
  auto parts = std::make_unique<Parts>();
  auto clipboard = X11Clipboard::Create(options.display);
  if (!clipboard.ok()) return clipboard.error();
  parts->clipboard = std::move(*clipboard);
  parts->clipboard->set_fetch_settle(options.fetch_settle);
  // Needs the clipboard built above, since the host is handed a reference to that clipboard's
  // selection owner.
  parts->listener_host =
      std::make_unique<X11ListenerHost>(options.display, parts->clipboard->selection());
  auto desktop = X11Desktop::Create(options.display);
  if (!desktop.ok()) return desktop.error();
  parts->desktop = std::move(*desktop);
  auto keyboard = X11Keyboard::Create(options.display);
  if (!keyboard.ok()) return keyboard.error();
  parts->keyboard = std::move(*keyboard);
  auto hotkeys = X11Hotkeys::Create(options.display, std::move(options.post_to_ui));
  if (!hotkeys.ok()) return hotkeys.error();
  parts->hotkeys = std::move(*hotkeys);
  // `std::make_unique` cannot reach the private constructor, hence the plain `new`.
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(parts)));
}

X11Backend::X11Backend(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// Desktop and keyboard are not reset here; they go with `parts_` after this body.
X11Backend::~X11Backend() {
  // The listener host unhooks itself from the selection thread first.
  parts_->hotkeys.reset();
  // Must precede the clipboard, which owns the selection this host was given.
  parts_->listener_host.reset();
  parts_->clipboard.reset();
}

// Create fills every part before constructing the backend, so the accessors dereference unchecked.
Clipboard& X11Backend::clipboard() { return *parts_->clipboard; }
ListenerHost& X11Backend::listener_host() { return *parts_->listener_host; }

}  // namespace pelta::platform::x11

namespace pelta::platform::x11 {

Desktop& X11Backend::desktop() { return *parts_->desktop; }
Keyboard& X11Backend::keyboard() { return *parts_->keyboard; }
Hotkeys& X11Backend::hotkeys() { return *parts_->hotkeys; }

// Create moved `post_to_ui` into the hotkeys port, so `then` has to go through it.
void X11Backend::after_pending_hotkey_events(std::function<void()> then) {
  parts_->hotkeys->after_pending_events(std::move(then));
}

}  // namespace pelta::platform::x11
