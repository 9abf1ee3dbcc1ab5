// X11Keyboard: QueryKeymap and XTest batches.
#include "platform/x11/x11_keyboard.h"

#include <xcb/xtest.h>

#include <vector>

#include "platform/x11/key_map.h"

namespace pelta::platform::x11 {

// Reads held keys and types batches of key events through XTEST on a connection of its own. Both
// paths turn a key into keysyms and then into keycodes with a freshly read mapping. A batch first
// takes back the keycode lent by the one before, then sends its events and counts those the server
// accepted. mutex_ covers the connection and the record of the lent keycode.
Result<std::unique_ptr<X11Keyboard>> X11Keyboard::Create(const std::string& display) {
  auto conn = XConnection::Open(display);
  if (!conn.ok()) return conn.error();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data((*conn)->get(), &xcb_test_id);
  if (ext == nullptr || !ext->present) return MakeError("the X server lacks the XTEST extension");
  return std::unique_ptr<X11Keyboard>(new X11Keyboard(std::move(*conn)));
}

// The keyboard mapping belongs to the server and outlives this client, so a lent keycode is
// cleared before disconnecting.
X11Keyboard::~X11Keyboard() {
  std::lock_guard lock(mutex_);
  restore_spare();
}

void X11Keyboard::restore_spare() {
  if (remapped_ == 0) return;
  // Zero means no symbol. The row has the width used when the keycode was lent, so each column is
  // cleared.
  std::vector<xcb_keysym_t> none(remapped_width_, 0);
  xcb_change_keyboard_mapping(conn_->get(), 1, remapped_, remapped_width_, none.data());
  conn_->flush();
  remapped_ = 0;
}

bool X11Keyboard::is_key_held(VirtualKey key) {
  std::lock_guard lock(mutex_);
  ReplyPtr<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(conn_->get(), xcb_query_keymap(conn_->get()), nullptr));
  if (!keymap) return false;
  const KeyMapping mapping(*conn_);
  for (KeySym sym : keysyms_of(key)) {
    for (xcb_keycode_t code : mapping.keycodes_of(sym)) {
      // The keymap has one bit per keycode: keycode 38 is byte 4, bit 6.
      if (keymap->keys[code / 8] & (1u << (code % 8))) return true;
    }
  }
  return false;
}

std::size_t X11Keyboard::send_batch(std::span<const KeyEvent> events) {
  std::lock_guard lock(mutex_);
  // Must come before the mapping is read, so that the lent keycode shows up as spare again.
  restore_spare();
  KeyMapping mapping(*conn_);
  const xcb_keycode_t spare = mapping.spare_keycode();
  std::vector<xcb_void_cookie_t> cookies;
  for (const KeyEvent& event : events) {
    xcb_keycode_t code = 0;
    const std::vector<KeySym> syms = keysyms_of(event.key);
    if (event.key == kVkUnassigned) {
      code = spare;  // a key with no symbol: no application acts on it
    } else if (!syms.empty()) {
      const auto codes = mapping.keycodes_of(syms.front());
      if (!codes.empty()) {
        code = codes.front();
      } else if (spare != 0 && (remapped_ == 0 || remapped_ == spare)) {
        // The layout lacks the key: lend it the spare keycode for this batch.
        std::vector<xcb_keysym_t> row(mapping.per_keycode(), syms.front());
        // Each column holds the same keysym, so held modifiers do not select a different symbol.
        xcb_change_keyboard_mapping(conn_->get(), 1, spare, mapping.per_keycode(), row.data());
        remapped_ = spare;
        remapped_width_ = mapping.per_keycode();
        code = spare;
      }
    }
    if (code == 0) break;  // the rest of the batch is refused
    cookies.push_back(xcb_test_fake_input_checked(conn_->get(),
                                                  event.up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, code,
                                                  XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
  }
  conn_->flush();
  std::size_t inserted = 0;
  // Counts up to the first refusal, so the result is the length of the accepted start of the
  // batch.
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(conn_->get(), cookie)) {
      std::free(error);
      break;
    }
    ++inserted;
  }
  return inserted;
}

}  // namespace pelta::platform::x11
