// WaylandListenerHost: the ListenerHost port on the shared poll loop
// (platform/linux/poll_loop_host.h), fed by SelectionWatch's arrivals:
// once the loop has its window, every change another client makes is
// kept with its values read, and the loop takes the arrivals one at a
// time, in order, handing each to the clipboard (WaylandClipboard::
// present) before it reports the change, so its listener handles every
// change of a burst as that change. The window it creates is a stand-in
// id: Wayland has no hidden windows, and the id only has to differ from
// every other window the ports report. Before it reports a change it runs
// the backend's catch-up (the window list brought up to the moment of the
// change), so the listener judges the copy by the window that made it.
#pragma once

#include <functional>

#include "platform/linux/poll_loop_host.h"
#include "platform/wayland/selection_watch.h"
#include "platform/wayland/wayland_clipboard.h"

namespace pelta::platform::wayland {

// The listener's stand-in window id (above every id the toplevel list
// hands out).
inline constexpr WindowId kListenerWindow = 0x7E57'0001;

class WaylandListenerHost final : public PollLoopHost {
 public:
  // `catch_up` runs on the listener thread before each change is reported.
  WaylandListenerHost(SelectionWatch& watch, WaylandClipboard& clipboard,
                      std::function<void()> catch_up = nullptr);
  ~WaylandListenerHost() override;

  Result<WindowId> create_window() override;

 private:
  // Takes the next arrival, if one is ready (the watch's observer wakes
  // the loop when one may be).
  void after_wait(ListenerDelegate& delegate) override;

  SelectionWatch& watch_;
  WaylandClipboard& clipboard_;
  std::function<void()> catch_up_;
  bool following_ = false;  // listener thread
};

}  // namespace pelta::platform::wayland
