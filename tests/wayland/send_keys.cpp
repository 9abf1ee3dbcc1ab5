// Types a key chord on the Wayland compositor through the backend's
// virtual keyboard, or KWin's fake input, for the end-to-end runs (a
// person pressing keys):
//
//   wayland_send_keys CHORD...   CHORD: KEY[+KEY...], e.g. ctrl+shift+v, return
//
// Chords go out one after another (typing "a p p l e"); in a chord the
// keys go down in order and up in reverse. Exits 0 when the compositor
// took every event.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kde/fake_input_keyboard.h"
#include "platform/wayland/virtual_keyboard.h"

namespace {

using pelta::platform::KeyEvent;
using pelta::platform::VirtualKey;

VirtualKey key_of(const std::string& name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    return static_cast<VirtualKey>(name[0] - 'a' + 'A');
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return static_cast<VirtualKey>(name[0]);
  if (name == "space") return 0x20;
  if (name == "backspace") return 0x08;
  if (name == "ctrl") return pelta::platform::kVkLControl;
  if (name == "shift") return pelta::platform::kVkLShift;
  if (name == "alt") return pelta::platform::kVkLMenu;
  if (name == "return") return 0x0D;
  if (name == "escape") return 0x1B;
  if (name == "down") return 0x28;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: wayland_send_keys CHORD...   (CHORD: KEY[+KEY...])\n", stderr);
    return 2;
  }
  std::vector<KeyEvent> events;
  for (int i = 1; i < argc; ++i) {
    std::vector<VirtualKey> keys;
    std::stringstream chord(argv[i]);
    for (std::string name; std::getline(chord, name, '+');) {
      const VirtualKey key = key_of(name);
      if (key == 0) {
        std::fprintf(stderr, "wayland_send_keys: unknown key %s\n", name.c_str());
        return 2;
      }
      keys.push_back(key);
    }
    for (VirtualKey k : keys) events.push_back({k, false});
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) events.push_back({*it, true});
  }
  // The virtual keyboard where offered, else KWin's fake input (granted
  // to this program by a .desktop file naming it, which the caller installs).
  std::unique_ptr<pelta::platform::Keyboard> keyboard;
  auto virtual_keyboard = pelta::platform::wayland::VirtualKeyboard::Create("");
  if (virtual_keyboard.ok()) {
    keyboard = std::move(*virtual_keyboard);
  } else if (auto fake = pelta::platform::kde::FakeInputKeyboard::Create(""); fake.ok()) {
    keyboard = std::move(*fake);
  } else {
    std::fprintf(stderr, "wayland_send_keys: %s; %s\n", virtual_keyboard.message().c_str(),
                 fake.message().c_str());
    return 1;
  }
  return keyboard->send_batch(events) == events.size() ? 0 : 1;
}
