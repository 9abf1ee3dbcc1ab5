// The compositor's process from its socket's peer credentials.
#include "platform/gnome/compositor_pid.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pelta::platform::gnome {

// Turns the Wayland environment into a socket path, connects to that path and asks the kernel
// which process is at the other end. wayland_compositor_pid() checks the variables, then runs the
// other two functions in turn. A missing variable it needs, an overlong path or a failed
// connection each give nothing, not an error.
std::string wayland_socket_path(const std::string& display, const std::string& runtime_dir) {
  if (!display.empty() && display.front() == '/') return display;
  return runtime_dir + "/" + display;
}

std::optional<ProcessId> socket_peer_pid(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A length equal to the array is refused too, because a zero byte must follow the path: with the
  // 108 bytes of Linux, 107 characters still fit.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<ProcessId> pid;
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.pid > 0) {
    pid = static_cast<ProcessId>(credentials.pid);
  }
  close(fd);
  return pid;
}

std::optional<ProcessId> wayland_compositor_pid() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (display == nullptr || *display == '\0') return std::nullopt;
  if (display[0] != '/' && runtime_dir == nullptr) return std::nullopt;
  return socket_peer_pid(wayland_socket_path(display, runtime_dir ? runtime_dir : ""));
}

}  // namespace pelta::platform::gnome
