// FakeInputKeyboard: authentication and key batches over KWin's fake input.
#include "platform/kde/fake_input_keyboard.h"

#include <wayland-client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"
#include "platform/wayland/key_codes.h"
#include "platform/wayland/wayland_connection.h"

namespace pelta::platform::kde {

using wayland::evdev_codes_of;
using wayland::Global;
using wayland::ProxyDeleter;
using wayland::ProxyPtr;
using wayland::us_keymap_spare_code;
using wayland::WaylandConnection;

namespace {

// keyboard_key arrived in version 4 (KWin 5.19 on).
constexpr std::uint32_t kFakeInputKeyboardVersion = 4;
// Sent with kReason in the authenticate request, to tell the compositor who asks and what for.
constexpr const char* kApplicationName = "Pelta";
constexpr const char* kReason = "Paste the chosen clipboard item into the active window";

void destroy_fake_input(wl_proxy* p) {
  // The interface has no destructor request: dropping the object is all.
  wl_proxy_destroy(p);
}

}  // namespace

// Members are destroyed in reverse order, so `fake_input` goes before `conn`. Keep that order: a
// proxy has to be destroyed while its display connection still exists.
struct FakeInputKeyboard::State {
  std::unique_ptr<WaylandConnection> conn;
  ProxyPtr fake_input;
  std::uint32_t unassigned_code = 0;
};

Result<std::unique_ptr<FakeInputKeyboard>> FakeInputKeyboard::Create(const std::string& display) {
  auto conn = WaylandConnection::Open(display);
  if (!conn.ok()) return conn.error();
  auto state = std::make_unique<State>();
  state->conn = std::move(*conn);
  const auto& globals = state->conn->globals();
  // Looks through the globals the compositor announced; finding none with this interface name is
  // an ordinary failure, reported as an error.
  const auto global = std::find_if(globals.begin(), globals.end(), [](const Global& g) {
    return g.interface == org_kde_kwin_fake_input_interface.name;
  });
  if (global == globals.end()) {
    return MakeError(
        "the compositor offers no fake input to this program (org_kde_kwin_fake_input)");
  }
  // Version 3, for example, is refused here, while a newer one passes and is still bound as
  // version 4.
  if (global->version < kFakeInputKeyboardVersion) {
    return MakeError("the compositor's fake input has no keyboard (version " +
                     std::to_string(global->version) + ")");
  }
  state->fake_input =
      ProxyPtr(state->conn->bind(org_kde_kwin_fake_input_interface, kFakeInputKeyboardVersion),
               ProxyDeleter{destroy_fake_input});
  org_kde_kwin_fake_input_authenticate(
      reinterpret_cast<org_kde_kwin_fake_input*>(state->fake_input.get()), kApplicationName,
      kReason);
  // The authenticate request is only buffered until this call sends it and waits for the
  // compositor to process it. A negative result means the connection failed, for instance through
  // a protocol error.
  if (wl_display_roundtrip(state->conn->display()) < 0) {
    return MakeError("the compositor refused fake input to this program");
  }
  state->unassigned_code = us_keymap_spare_code();
  return std::unique_ptr<FakeInputKeyboard>(new FakeInputKeyboard(std::move(state)));
}

FakeInputKeyboard::FakeInputKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

FakeInputKeyboard::~FakeInputKeyboard() = default;

// The lock is held through the round trip, so batches from two threads cannot interleave their
// keys.
std::size_t FakeInputKeyboard::send_batch(std::span<const KeyEvent> events) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  const auto codes = evdev_codes_of(events, s.unassigned_code);
  // Codes for the whole batch are worked out before anything is sent, so a failed conversion can't
  // leave a key pressed without its release.
  if (!codes) return 0;
  auto* fake = reinterpret_cast<org_kde_kwin_fake_input*>(s.fake_input.get());
  for (std::size_t i = 0; i < events.size(); ++i) {
    org_kde_kwin_fake_input_keyboard_key(
        fake, (*codes)[i],
        events[i].up ? WL_KEYBOARD_KEY_STATE_RELEASED : WL_KEYBOARD_KEY_STATE_PRESSED);
  }
  // Failure counts as zero keys, even if some were already handled. Four events that succeed
  // return 4; an empty batch also returns 0.
  if (wl_display_roundtrip(s.conn->display()) < 0) return 0;
  return events.size();
}

}  // namespace pelta::platform::kde
