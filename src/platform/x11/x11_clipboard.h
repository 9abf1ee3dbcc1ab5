// X11Clipboard: the Clipboard port over the CLIPBOARD selection. Opening a
// session asks the current owner nothing, so a write never waits on a
// frozen owner. The session's TARGETS are fetched, once and with a
// deadline, when the session first asks about or reads the contents; an
// owner that does not answer leaves the session's reads busy (the core
// asks again later). Each read is one conversion with a deadline for every
// step and for the whole, and a byte limit. Writes collect the formats of a
// session and publish them as one offer on close.
//
// Outside a session, is_format_available() answers from the TARGETS cached
// at the last owner change (fetched with a deadline by the selection
// thread) and never waits on another process; inside a session it answers
// from the session's own TARGETS: that same list when it belongs to the
// current owner, else a fresh one.
//
// The session's connection follows owner changes too (XFixes). Every
// change the server made before answering the owner query reaches it
// first, which tells whether the cached list is current; and a change
// during a read ends the read at once (absent), since its contents are no
// longer the clipboard's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/clipboard_session.h"
#include "platform/x11/selection_owner.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

// One open session of X11Clipboard. Declared outside the class: a nested
// struct with member initialisers is not yet default-constructible inside
// its enclosing class for some compilers (clang), which breaks
// std::optional<Session>::emplace().
struct X11ClipboardSession : ClipboardWriteSession {
  bool list_fetched = false;  // the owner was asked for its TARGETS
  bool list_busy = false;     // ... and did not answer in time
  std::set<std::string> targets;
  bool secret_hint = false;
};

class X11Clipboard final : public Clipboard {
 public:
  static constexpr FormatId kFirstRegisteredFormat = FormatRegistry::kFirstRegisteredFormat;

  static Result<std::unique_ptr<X11Clipboard>> Create(const std::string& display);
  ~X11Clipboard() override;

  std::uint32_t sequence_number() override;
  WindowId owner() override;
  FormatId register_format(std::string_view name) override;
  bool is_format_available(FormatId format) override;
  bool open(WindowId owner) override;
  void close() override;
  Status empty() override;
  Status set_data(FormatId format, std::span<const std::uint8_t> bytes) override;
  FormatRead read(FormatId format, std::size_t max_bytes) override;
  std::uint64_t served_conversions() override { return selection_->served_conversions(); }
  std::chrono::milliseconds fetch_settle() override { return fetch_settle_.load(); }
  // For an X server whose readers may be Wayland programs behind a bridge
  // (XWayland), which get the data through a pipe (see fetch_settle()).
  void set_fetch_settle(std::chrono::milliseconds settle) { fetch_settle_.store(settle); }

  SelectionOwner& selection() { return *selection_; }
  // The name a format id stands for ("CF_UNICODETEXT" and "CF_DIB" for the
  // standard ids), or "" when unknown.
  std::string format_name(FormatId format) { return formats_.format_name(format); }

 private:
  using Session = X11ClipboardSession;

  // The last owner change the session's connection has seen.
  struct OwnerChange {
    bool seen = false;
    xcb_window_t owner = XCB_WINDOW_NONE;
    std::uint32_t time = 0;
  };

  X11Clipboard(std::unique_ptr<SelectionOwner> selection, std::unique_ptr<XConnection> reader,
               xcb_window_t reader_window, std::uint8_t xfixes_event_base);
  static bool offers(const std::set<std::string>& targets, bool secret_hint,
                     const std::string& name);
  bool is_session_thread();  // REQUIRES: mutex_ held
  // Session thread only: notes `event` when it is an owner change.
  bool note_owner_change(const xcb_generic_event_t* event);
  // Session thread only: notes every owner change received so far.
  void drain_owner_changes();
  // Session thread, no lock held: fetches the session's TARGETS unless the
  // session has them. Returns false when the owner did not answer in time.
  bool fetch_session_list();

  std::unique_ptr<SelectionOwner> selection_;
  // The session's connection: used only by the thread holding the session.
  std::unique_ptr<XConnection> reader_;
  const xcb_window_t reader_window_;
  const std::uint8_t xfixes_event_base_;
  OwnerChange last_change_;  // session thread only
  ChangeSignal owner_changed_;

  FormatRegistry formats_;
  std::mutex mutex_;
  std::optional<Session> session_;
  std::atomic<std::chrono::milliseconds> fetch_settle_{std::chrono::milliseconds::zero()};
};

}  // namespace pelta::platform::x11
