// What the GTK shell needs to know about its windows on X11, without the
// shell including an X11 header: the window id and the server's clock.
#pragma once

#include <cstdint>

typedef struct _GdkWindow GdkWindow;

namespace pelta::platform::x11 {

// The X window id of a realized GDK window; 0 when it is not an X11 window
// (another GDK backend) or not realized yet.
std::uintptr_t gdk_window_xid(GdkWindow* window);

// The X server's current time for a focus request, which window managers with
// focus-stealing prevention accept; 0 (GDK_CURRENT_TIME) off X11.
std::uint32_t gdk_window_server_time(GdkWindow* window);

}  // namespace pelta::platform::x11
