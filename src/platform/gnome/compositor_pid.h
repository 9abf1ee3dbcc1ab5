// The process of the Wayland compositor, read from the credentials of its
// listening socket (no Wayland protocol needed): on GNOME the compositor
// also owns, on XWayland, the clipboard of every copy made in a Wayland
// program, and is never that copy's source.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace pelta::platform::gnome {

// The socket of `display` (a name under `runtime_dir`, or an absolute
// path), as the Wayland client library finds it.
std::string wayland_socket_path(const std::string& display, const std::string& runtime_dir);

// The pid of the process listening on the unix socket at `path`, or
// nothing when it cannot be reached. Connects once and closes at once.
std::optional<ProcessId> socket_peer_pid(const std::string& path);

// The compositor of $WAYLAND_DISPLAY, or nothing.
std::optional<ProcessId> wayland_compositor_pid();

}  // namespace pelta::platform::gnome
