// VirtualKeyboard: keymap upload and key batches.
#include "platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/wayland/key_codes.h"
#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace pelta::platform::wayland {

namespace {

// Turns key events into input on a compositor-side keyboard and tracks their effect on modifiers.
// Creation binds the seat and manager, compiles a keymap, uploads it through a memory file and
// waits for the compositor's verdict. Each batch then maps its events to evdev codes, sends them
// in order and feeds the same codes to a local xkb state, from which the modifier messages are
// derived. Keymap, xkb state and last sent modifiers persist between batches, so both sides must
// see the same events.
constexpr std::uint32_t kSeatVersion = 1;
constexpr std::uint32_t kManagerVersion = 1;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbFreer<xkb_state, xkb_state_unref>>;

// Frees only the client-side proxy and sends no request, unlike destroy_keyboard, which also tells
// the compositor to drop the keyboard.
void destroy_plain(wl_proxy* p) { wl_proxy_destroy(p); }
void destroy_keyboard(wl_proxy* p) {
  zwp_virtual_keyboard_v1_destroy(reinterpret_cast<zwp_virtual_keyboard_v1*>(p));
}

}  // namespace

// Members are destroyed in reverse order, so keep this one: the proxies go before the connection
// they belong to, and the xkb state before its keymap and context.
struct VirtualKeyboard::State {
  std::unique_ptr<WaylandConnection> conn;
  ProxyPtr seat;
  ProxyPtr manager;
  ProxyPtr keyboard;
  ContextPtr context;
  KeymapPtr keymap;
  XkbStatePtr xkb;
  std::uint32_t unassigned_code = 0;
  // Depressed, latched, locked and layout as last sent; zeros match a fresh xkb state.
  std::uint32_t sent_mods[4] = {0, 0, 0, 0};
};

Result<std::unique_ptr<VirtualKeyboard>> VirtualKeyboard::Create(const std::string& display) {
  auto conn = WaylandConnection::Open(display);
  if (!conn.ok()) return conn.error();
  auto state = std::make_unique<State>();
  state->conn = std::move(*conn);
  state->seat =
      ProxyPtr(state->conn->bind(wl_seat_interface, kSeatVersion), ProxyDeleter{destroy_plain});
  state->manager =
      ProxyPtr(state->conn->bind(zwp_virtual_keyboard_manager_v1_interface, kManagerVersion),
               ProxyDeleter{destroy_plain});
  if (!state->seat || !state->manager) {
    return MakeError("the compositor offers no virtual keyboard (zwp_virtual_keyboard_v1)");
  }
  state->context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (state->context) state->keymap = compile_us_keymap(state->context.get());
  // Also catches a failed context, since the keymap then stays null.
  if (!state->keymap) return MakeError("cannot compile the \"us\" keymap (xkeyboard-config)");
  state->xkb.reset(xkb_state_new(state->keymap.get()));
  state->unassigned_code = spare_code(state->keymap.get());
  char* text = xkb_keymap_get_as_string(state->keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return MakeError("cannot write the keymap");
  // The size counts the terminating null, which the keymap format expects.
  const std::size_t size = std::strlen(text) + 1;
  const int fd = ::memfd_create("pelta-keymap", MFD_CLOEXEC);
  // A short write counts as failure, so a truncated keymap is never sent.
  const bool written = fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size);
  std::free(text);
  if (!written) {
    if (fd >= 0) ::close(fd);
    return MakeError("cannot hand the keymap over");
  }
  auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      reinterpret_cast<zwp_virtual_keyboard_manager_v1*>(state->manager.get()),
      reinterpret_cast<wl_seat*>(state->seat.get()));
  state->keyboard = ProxyPtr(reinterpret_cast<wl_proxy*>(keyboard), ProxyDeleter{destroy_keyboard});
  // libwayland duplicates the descriptor when it queues the request, so ours can be closed before
  // the flush.
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  ::close(fd);
  // Requests are asynchronous, so a refusal first shows here.
  if (wl_display_roundtrip(state->conn->display()) < 0) {
    return MakeError("the compositor refused a virtual keyboard to this program");
  }
  return std::unique_ptr<VirtualKeyboard>(new VirtualKeyboard(std::move(state)));
}

VirtualKeyboard::VirtualKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

VirtualKeyboard::~VirtualKeyboard() = default;

std::size_t VirtualKeyboard::send_batch(std::span<const KeyEvent> events) {
  // Held through the round trip, so batches from two threads cannot interleave.
  std::lock_guard lock(mutex_);
  State& s = *state_;
  auto* keyboard = reinterpret_cast<zwp_virtual_keyboard_v1*>(s.keyboard.get());
  const auto found = evdev_codes_of(events, s.unassigned_code);
  // Nothing has been sent yet, so the batch fails whole.
  if (!found) return 0;
  const std::vector<std::uint32_t>& codes = *found;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const auto time = static_cast<std::uint32_t>(now.count());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const bool up = events[i].up;
    zwp_virtual_keyboard_v1_key(
        keyboard, time, codes[i],
        up ? WL_KEYBOARD_KEY_STATE_RELEASED : WL_KEYBOARD_KEY_STATE_PRESSED);
    xkb_state_update_key(s.xkb.get(), codes[i] + kXkbCodeOffset, up ? XKB_KEY_UP : XKB_KEY_DOWN);
    const std::uint32_t mods[4] = {
        xkb_state_serialize_mods(s.xkb.get(), XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(s.xkb.get(), XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(s.xkb.get(), XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(s.xkb.get(), XKB_STATE_LAYOUT_EFFECTIVE)};
    // Ctrl down, V down, V up, Ctrl up sends four keys but two modifier messages, after the first
    // and last.
    if (std::memcmp(mods, s.sent_mods, sizeof mods) != 0) {
      zwp_virtual_keyboard_v1_modifiers(keyboard, mods[0], mods[1], mods[2], mods[3]);
      std::memcpy(s.sent_mods, mods, sizeof mods);
    }
  }
  // Reports 0 even though some keys may have arrived.
  if (wl_display_roundtrip(s.conn->display()) < 0) return 0;
  return events.size();
}

}  // namespace pelta::platform::wayland
