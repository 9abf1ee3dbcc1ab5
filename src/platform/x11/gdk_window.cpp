// GDK's X11 calls behind gdk_window.h.
#include "platform/x11/gdk_window.h"

#include <gdk/gdkx.h>

namespace pelta::platform::x11 {

// Answers two questions about a window on X11 only; the null and backend checks come first because
// the gdk_x11 calls need an X11 window.
std::uintptr_t gdk_window_xid(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(window));
}

std::uint32_t gdk_window_server_time(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return GDK_CURRENT_TIME;
  return gdk_x11_get_server_time(window);
}

}  // namespace pelta::platform::x11
