// Prints what the Wayland backend picks on $WAYLAND_DISPLAY, for tests
// that need a program other than the test itself (KWin grants its
// restricted interfaces per executable): the paste keys and the window
// list, then the settings window's lines ("Label: value") and the reason a
// paste is only copied. Exit status: 0 with paste keys, 3 without, 1 when
// the backend does not start.
#include <iostream>

#include "platform/wayland/wayland_backend.h"

int main() {
  auto backend = pelta::platform::wayland::WaylandBackend::Create({"", "/usr/bin/pelta"});
  if (!backend.ok()) {
    std::cerr << backend.message() << "\n";
    return 1;
  }
  const auto& s = (*backend)->session();
  std::cout << "paste keys: " << (s.paste_keys ? "yes" : "no") << " " << s.paste_keys_via
            << "\nwindow list: " << s.toplevel_protocol << "\n";
  for (const auto& line : pelta::platform::wayland::session_capabilities(s)) {
    std::cout << line.label << ": " << line.value << "\n";
  }
  std::cout << "copied only: " << (*backend)->keyboard().refusal_reason() << "\n";
  return s.paste_keys ? 0 : 3;
}
