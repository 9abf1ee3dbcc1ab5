// WaylandClipboard: the Clipboard port (SelectionClipboard) over a
// data-control device (SelectionWatch). The MIME types come with each
// selection event, so is_format_available() answers from the current
// offer's list without asking anybody. A session ("open") pins the
// contents it opened on; each read asks their owner for one MIME type
// through a pipe, read on the calling thread (never on "wl-selection",
// which serves the program's own source meanwhile) with deadlines for each
// wait and for the whole value: an owner that does not hand it over in
// time is busy, and a value past the limit is refused without reading the
// rest. An offer carrying the password managers' hint has its value read
// when the session opens, with the deadline of a format list, as on X11.
// Writes are published as one source; each value of it another client
// fetched whole is counted.
//
// The listener thread sees the changes of other clients one at a time, in
// order (present()): its sequence number, owner, format list and sessions
// are those of the change it was handed, and its reads are answered from
// the values read when that change arrived, so a burst of copies is
// recorded whole and a stalled owner never holds that thread (or the
// timers it runs). Other threads see the clipboard as it is now.
#pragma once

#include <memory>

#include "platform/linux/selection_clipboard.h"
#include "platform/wayland/selection_watch.h"

namespace pelta::platform::wayland {

class WaylandClipboard final : public SelectionClipboard {
 public:
  // Sets the watch's prefetch plan: the values capture reads.
  explicit WaylandClipboard(SelectionWatch& watch);
  ~WaylandClipboard() override;

  // Listener thread: hands it the change `arrival` (until the next one or
  // the program's next write).
  void present(std::shared_ptr<const WlArrival> arrival);
};

}  // namespace pelta::platform::wayland
