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

#include "platform/linux/evdev_codes.h"
#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace pelta::platform::wayland {

namespace {

constexpr std::uint32_t kSeatVersion = 1;
constexpr std::uint32_t kManagerVersion = 1;
// xkbcommon numbers keys 8 above their evdev codes.
constexpr std::uint32_t kXkbCodeOffset = 8;

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using ContextPtr = std::unique_ptr<xkb_context, Freer<xkb_context, xkb_context_unref>>;
using KeymapPtr = std::unique_ptr<xkb_keymap, Freer<xkb_keymap, xkb_keymap_unref>>;
using XkbStatePtr = std::unique_ptr<xkb_state, Freer<xkb_state, xkb_state_unref>>;

void destroy_plain(wl_proxy* p) { wl_proxy_destroy(p); }
void destroy_keyboard(wl_proxy* p) {
  zwp_virtual_keyboard_v1_destroy(reinterpret_cast<zwp_virtual_keyboard_v1*>(p));
}

// A key code the keymap gives no symbol: pressing it does nothing anywhere.
std::uint32_t spare_code(xkb_keymap* keymap) {
  for (xkb_keycode_t code = xkb_keymap_max_keycode(keymap); code > kXkbCodeOffset; --code) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 0) {
      return code - kXkbCodeOffset;
    }
  }
  return 0;
}

}  // namespace

struct VirtualKeyboard::State {
  std::unique_ptr<WaylandConnection> conn;
  ProxyPtr seat;
  ProxyPtr manager;
  ProxyPtr keyboard;
  ContextPtr context;
  KeymapPtr keymap;
  XkbStatePtr xkb;
  std::uint32_t unassigned_code = 0;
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
  // The layout is named here: neither the environment nor the user's
  // settings choose it.
  state->context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  if (state->context) {
    state->keymap.reset(
        xkb_keymap_new_from_names(state->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  }
  if (!state->keymap) return MakeError("cannot compile the \"us\" keymap (xkeyboard-config)");
  state->xkb.reset(xkb_state_new(state->keymap.get()));
  state->unassigned_code = spare_code(state->keymap.get());
  char* text = xkb_keymap_get_as_string(state->keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return MakeError("cannot write the keymap");
  const std::size_t size = std::strlen(text) + 1;
  const int fd = ::memfd_create("pelta-keymap", MFD_CLOEXEC);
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
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  ::close(fd);
  if (wl_display_roundtrip(state->conn->display()) < 0) {
    return MakeError("the compositor refused a virtual keyboard to this program");
  }
  return std::unique_ptr<VirtualKeyboard>(new VirtualKeyboard(std::move(state)));
}

VirtualKeyboard::VirtualKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

VirtualKeyboard::~VirtualKeyboard() = default;

bool VirtualKeyboard::is_key_held(VirtualKey) { return false; }

std::size_t VirtualKeyboard::send_batch(std::span<const KeyEvent> events) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  auto* keyboard = reinterpret_cast<zwp_virtual_keyboard_v1*>(s.keyboard.get());
  // Every key must be known before any goes out: a batch is one unit.
  std::vector<std::uint32_t> codes;
  for (const KeyEvent& e : events) {
    std::optional<std::uint32_t> code =
        e.key == kVkUnassigned && s.unassigned_code != 0 ? s.unassigned_code : evdev_code_of(e.key);
    if (!code) return 0;
    codes.push_back(*code);
  }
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
    if (std::memcmp(mods, s.sent_mods, sizeof mods) != 0) {
      zwp_virtual_keyboard_v1_modifiers(keyboard, mods[0], mods[1], mods[2], mods[3]);
      std::memcpy(s.sent_mods, mods, sizeof mods);
    }
  }
  if (wl_display_roundtrip(s.conn->display()) < 0) return 0;
  return events.size();
}

}  // namespace pelta::platform::wayland
