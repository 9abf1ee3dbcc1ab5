// X11Clipboard: the Clipboard port (SelectionClipboard) over the CLIPBOARD
// selection. Opening a session asks the current owner nothing, so a write
// never waits on a frozen owner. The session's TARGETS are fetched, once
// and with a deadline, when the session first asks about or reads the
// contents; an owner that does not answer leaves the session's reads busy
// (the core asks again later). Each read is one conversion with a
// deadline for every step and for the whole, and a byte limit. Writes are
// published as one offer served by the selection thread.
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

#include <chrono>
#include <memory>
#include <string>

#include "platform/linux/selection_clipboard.h"
#include "platform/x11/selection_owner.h"

namespace pelta::platform::x11 {

class XSelectionTransport;

class X11Clipboard final : public SelectionClipboard {
 public:
  static Result<std::unique_ptr<X11Clipboard>> Create(const std::string& display);
  ~X11Clipboard() override;

  // For an X server whose readers may be Wayland programs behind a bridge
  // (XWayland), which get the data through a pipe (see fetch_settle()).
  void set_fetch_settle(std::chrono::milliseconds settle);
  SelectionOwner& selection();

 private:
  explicit X11Clipboard(std::unique_ptr<XSelectionTransport> transport);
  XSelectionTransport& x_transport();
};

}  // namespace pelta::platform::x11
