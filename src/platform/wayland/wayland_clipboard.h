// WaylandClipboard: the Clipboard port over a data-control device
// (SelectionWatch). The MIME types come with each selection event, so
// is_format_available() answers from the current offer's list without
// asking anybody. A session ("open") pins the contents it opened on; each
// read asks their owner for one MIME type through a pipe, read on the
// calling thread (never on "wl-selection", which serves the program's own
// source meanwhile) with deadlines for each wait and for the whole value:
// an owner that does not hand it over in time is busy, and a value past
// the limit is refused without reading the rest. An offer carrying the
// password managers' hint has its value read when the session opens, with
// the deadline of a format list, as on X11. Writes collect the formats of
// a session and publish them as one source on close; each value of it
// another client fetched whole is counted.
//
// The listener thread sees the changes of other clients one at a time, in
// order (present()): its sequence number, owner, format list and sessions
// are those of the change it was handed, and its reads are answered from
// the values read when that change arrived, so a burst of copies is
// recorded whole and a stalled owner never holds that thread (or the
// timers it runs). Other threads see the clipboard as it is now.
#pragma once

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
#include "platform/wayland/selection_watch.h"

namespace pelta::platform::wayland {

// One open session of WaylandClipboard.
struct WlClipboardSession : ClipboardWriteSession {
  std::uint64_t contents = 0;
  std::set<std::string> mime_types;
  bool secret_hint = false;
  // The presented change the session opened on (listener thread), whose
  // values were read when it arrived.
  std::shared_ptr<const WlArrival> arrival;
};

class WaylandClipboard final : public Clipboard {
 public:
  static constexpr FormatId kFirstRegisteredFormat = FormatRegistry::kFirstRegisteredFormat;

  // Sets the watch's prefetch plan: the values capture reads.
  explicit WaylandClipboard(SelectionWatch& watch);

  std::uint32_t sequence_number() override;
  WindowId owner() override;
  FormatId register_format(std::string_view name) override;
  bool is_format_available(FormatId format) override;
  bool open(WindowId owner) override;
  void close() override;
  Status empty() override;
  Status set_data(FormatId format, std::span<const std::uint8_t> bytes) override;
  FormatRead read(FormatId format, std::size_t max_bytes) override;
  std::uint64_t served_conversions() override { return watch_.served_conversions(); }
  std::chrono::milliseconds fetch_settle() override { return kPipedReaderSettle; }

  // The name a format id stands for, or "" when unknown.
  std::string format_name(FormatId format) { return formats_.format_name(format); }

  // Listener thread: hands it the change `arrival` (until the next one or
  // the program's next write).
  void present(std::shared_ptr<const WlArrival> arrival);

 private:
  bool is_session_thread();  // REQUIRES: mutex_ held
  // The change presented to the calling thread, if it is the listener's.
  // REQUIRES: mutex_ held.
  const WlArrival* presented_here() const;

  SelectionWatch& watch_;
  FormatRegistry formats_;
  std::mutex mutex_;
  std::optional<WlClipboardSession> session_;
  std::shared_ptr<const WlArrival> presented_;  // guarded
  std::thread::id listener_thread_;             // guarded
};

}  // namespace pelta::platform::wayland
