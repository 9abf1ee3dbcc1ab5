// X11Hotkeys: key grabs with their lock variants and the press reader.
#include "platform/x11/x11_hotkeys.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "base/log.h"
#include "base/thread_name.h"
#include "platform/x11/key_map.h"
#include "platform/x11/xkb_auto_repeat.h"

namespace pelta::platform::x11 {

namespace {

// Grabs shortcut keys on the root window and turns the key events they cause into handler calls.
// Registration sends the grabs and edits grabs_ on the caller's thread, while a reader thread
// drains the connection and compares each key event with that list. A match leaves through post(),
// as a task carrying its own copy of the handler. dispatch_mutex_ covers event reading and the
// held keys, mutex_ covers the grabs, handler and stop flag; where both are needed,
// dispatch_mutex_ is taken first.
constexpr KeySym kNumLock = 0xff7f;
constexpr KeySym kScrollLock = 0xff14;
// The bits that decide a match. An event's state also carries lock and button bits, so it is
// masked first: Control with Mod2 on is 0x14, and 0x14 & 0x4D leaves 0x04, plain Control.
constexpr std::uint16_t kModifierBits =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::uint16_t x_modifiers(std::uint32_t modifiers) {
  std::uint16_t out = 0;
  if (modifiers & kModControl) out |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModAlt) out |= XCB_MOD_MASK_1;
  if (modifiers & kModShift) out |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModSuper) out |= XCB_MOD_MASK_4;
  return out;
}

}  // namespace

Result<std::unique_ptr<X11Hotkeys>> X11Hotkeys::Create(const std::string& display, PostToUi post) {
  auto conn = XConnection::Open(display);
  if (!conn.ok()) return conn.error();
  std::unique_ptr<X11Hotkeys> self(new X11Hotkeys(std::move(*conn), std::move(post)));
  if (self->wake_fd_ < 0) return MakeError("cannot create an eventfd");
  // The raw pointer stays valid because the destructor joins this thread before the members go
  // away.
  self->thread_ = std::thread([raw = self.get()] {
    base::name_this_thread("x11-hotkeys");
    raw->run();
  });
  return self;
}

X11Hotkeys::X11Hotkeys(std::unique_ptr<XConnection> conn, PostToUi post)
    : conn_(std::move(conn)), post_(std::move(post)) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without XKB the repeats arrive as release and press pairs, which count
  // as new presses.
  (void)pelta_xkb_detectable_auto_repeat(conn_->get());
}

X11Hotkeys::~X11Hotkeys() {
  // The grabs are released while the connection still exists. stop_ is set before the write, so
  // the woken reader is sure to see it, and the join comes before the close so that poll() does
  // not wait on a closed descriptor.
  unregister_all();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void X11Hotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// The modifier bits that NumLock and ScrollLock are on in this layout, and
// CapsLock's: every subset is grabbed.
std::vector<std::uint16_t> X11Hotkeys::lock_variants() {
  std::uint16_t locks = XCB_MOD_MASK_LOCK;
  ReplyPtr<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(
      conn_->get(), xcb_get_modifier_mapping(conn_->get()), nullptr));
  // Without a reply only CapsLock is treated as a lock.
  if (mods) {
    const KeyMapping mapping(*conn_);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int per = mods->keycodes_per_modifier;
    // The keycodes form one flat table, per entries for each of the eight modifiers. With per = 4,
    // Mod2 (index 4) owns entries 16 to 19, and NumLock found there adds 1 << 4 = 0x10.
    for (int mod = 0; mod < 8; ++mod) {
      for (int i = 0; i < per; ++i) {
        const KeySym sym = mapping.keysym_of(codes[mod * per + i]);
        if (sym == kNumLock || sym == kScrollLock) locks |= static_cast<std::uint16_t>(1u << mod);
      }
    }
  }
  // A lock key that shares a bit with Shift, Control, Mod1 or Mod4 is left out; otherwise the
  // variants would also grab the key with that real modifier held.
  locks &= static_cast<std::uint16_t>(~kModifierBits);
  // Subtracting one and masking steps down through the subsets: locks 0x12 gives 0x12, 0x10, 0x02
  // and 0. The stop at 0 is needed because the next subtraction wraps round to the full set.
  std::vector<std::uint16_t> variants;
  // Every subset of the lock bits.
  for (std::uint16_t subset = locks;; subset = static_cast<std::uint16_t>((subset - 1) & locks)) {
    variants.push_back(subset);
    if (subset == 0) break;
  }
  return variants;
}

void X11Hotkeys::ungrab(const Grab& grab) {
  for (std::uint16_t lock : lock_variants()) {
    xcb_ungrab_key(conn_->get(), grab.keycode, conn_->root(),
                   static_cast<std::uint16_t>(grab.modifiers | lock));
  }
  conn_->flush();
}

// Grabs the first keycode of the key's first keysym once per lock variant, and succeeds only if
// the server accepts them all. mutex_ is held from the first grab until grabs_ is updated, so a
// press that arrives in between waits in dispatch_queued() and then finds its entry.
Status X11Hotkeys::register_hotkey(const Accelerator& accelerator) {
  std::lock_guard lock(mutex_);
  const std::vector<KeySym> syms = keysyms_of(accelerator.key);
  const KeyMapping mapping(*conn_);
  const auto codes =
      syms.empty() ? std::vector<xcb_keycode_t>{} : mapping.keycodes_of(syms.front());
  if (codes.empty()) return MakeError("the key is not on this keyboard layout");
  const Grab grab{accelerator, codes.front(), x_modifiers(accelerator.modifiers)};
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t lock_bits : lock_variants()) {
    // All grabs are sent before the first answer is awaited, which saves a round trip per variant.
    cookies.push_back(xcb_grab_key_checked(conn_->get(), 1, conn_->root(),
                                           static_cast<std::uint16_t>(grab.modifiers | lock_bits),
                                           grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool taken = false;
  // The loop goes on after a failure so that each cookie's error is collected and freed.
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(conn_->get(), cookie)) {
      taken = true;
      std::free(error);
    }
  }
  if (taken) {
    // Another client holds some variant (BadAccess): release ours.
    ungrab(grab);
    return MakeError(kHotkeyTakenReason);
  }
  grabs_.push_back(grab);
  return {};
}

void X11Hotkeys::unregister_all() {
  // A key held while its grab goes sends its release elsewhere. Not cleared
  // here: the handler may call this while the events are being handed on.
  forget_held_ = true;
  std::lock_guard lock(mutex_);
  for (const Grab& grab : grabs_) ungrab(grab);
  grabs_.clear();
}

// With no poster the task runs at once on the calling thread, which may be the reader thread.
void X11Hotkeys::post(std::function<void()> task) {
  if (post_) {
    post_(std::move(task));
  } else {
    task();
  }
}

void X11Hotkeys::dispatch_queued() {
  // The exchange reads and resets the flag in one step, so a request made just afterwards is kept
  // for the next drain.
  if (forget_held_.exchange(false)) held_keycodes_.clear();
  while (EventPtr event = conn_->poll_event()) {
    const std::uint8_t type = event_type(event.get());
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
    // Press and release events have the same layout in xcb, so one cast serves both.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
    HotkeyHandler handler;
    std::optional<Accelerator> hit;
    {
      // The lock covers just the lookup and the handler copy. It is free again before post(), so a
      // handler run directly from there can register or unregister hotkeys without deadlock.
      std::lock_guard lock(mutex_);
      for (const Grab& grab : grabs_) {
        if (grab.keycode == key->detail && grab.modifiers == (key->state & kModifierBits)) {
          hit = grab.accelerator;
        }
      }
      handler = handler_;
    }
    // Held keys are tracked whether or not the combination matched: a key
    // pressed with the shortcut's modifiers and released without them is
    // still released.
    const auto held = std::find(held_keycodes_.begin(), held_keycodes_.end(), key->detail);
    // For one keycode, press, press, release gives kPressed, kRepeated, kReleased.
    HotkeyState state = HotkeyState::kReleased;
    if (type == XCB_KEY_RELEASE) {
      if (held != held_keycodes_.end()) held_keycodes_.erase(held);
    } else if (held != held_keycodes_.end()) {
      state = HotkeyState::kRepeated;
    } else {
      held_keycodes_.push_back(key->detail);
      state = HotkeyState::kPressed;
    }
    if (!hit || !handler) continue;
    if (state == HotkeyState::kPressed) log_timing("hotkey read");
    post([handler, accelerator = *hit, state] { handler(accelerator, state); });
  }
}

// The focus reply itself is unused; waiting for it brings the earlier events into xcb's queue.
// Taking dispatch_mutex_ also waits for a reader that has removed an event but not yet posted it,
// so then cannot overtake that event.
void X11Hotkeys::after_pending_events(std::function<void()> then) {
  {
    std::lock_guard dispatch(dispatch_mutex_);
    // The reply comes after every event the server sent before it.
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(conn_->get(), xcb_get_input_focus(conn_->get()), nullptr));
    dispatch_queued();
  }
  post(std::move(then));
}

void X11Hotkeys::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    {
      std::lock_guard dispatch(dispatch_mutex_);
      // Events xcb has already queued no longer make the socket readable, so they are drained
      // before poll() sleeps.
      dispatch_queued();
    }
    if (conn_->broken()) return;
    // The wait has no timeout; the eventfd is what lets the destructor end it on a quiet
    // connection.
    pollfd fds[2] = {{conn_->fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      // Reading resets the counter; left set, it would make each later poll() return at once.
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
  }
}

}  // namespace pelta::platform::x11
