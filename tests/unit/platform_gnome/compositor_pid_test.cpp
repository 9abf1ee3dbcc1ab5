// The compositor's process from its socket, and the compositor's own X11
// windows naming no source.
#include "platform/gnome/compositor_pid.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_desktop.h"
#include "platform/gnome/gnome_desktop.h"
#include "support/temp_dir.h"

namespace pelta::platform::gnome {
namespace {

// This process is both server and client here, so the expected peer is getpid(). A bare display
// name is joined to the runtime directory, while one that is already an absolute path is returned
// unchanged and the directory plays no part.
TEST(CompositorPidTest, ThePeerOfAListeningSocketIsItsProcess) {
  testing::TempDir dir;
  const std::string path = wayland_socket_path("wayland-test", dir.path().string());
  EXPECT_EQ(path, dir.path().string() + "/wayland-test");
  EXPECT_EQ(wayland_socket_path("/run/other/wayland-1", "/ignored"), "/run/other/wayland-1");

  EXPECT_EQ(socket_peer_pid(path), std::nullopt) << "nothing listens yet";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the path without its terminator; the zeroed address supplies the final NUL.
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  // No accept() is needed: a stream connection completes as soon as the backlog has room, so one
  // thread can hold both ends.
  ASSERT_EQ(listen(listener, 1), 0);
  EXPECT_EQ(socket_peer_pid(path), static_cast<ProcessId>(getpid()));
  close(listener);
  // sun_path holds 108 bytes on Linux, so 200 characters can't fit.
  EXPECT_EQ(socket_peer_pid(std::string(200, 'x')), std::nullopt) << "too long for a socket";
}

TEST(CompositorPidTest, TheCompositorsOwnWindowsNameNoProcess) {
  FakeClock clock;
  FakeDesktop x11(clock);
  const WindowId bridge = x11.AddAppWindow(500, "/usr/bin/mutter", "");
  const WindowId editor = x11.AddAppWindow(600, "/usr/bin/gedit", "notes");
  GnomeDesktop desktop(x11, nullptr, 500);
  EXPECT_EQ(desktop.window_facts(bridge).pid, 0u);
  EXPECT_EQ(desktop.window_facts(editor).pid, 600u);
  // A compositor pid of 0 matches no window, so the bridge window keeps its real pid, 500.
  GnomeDesktop unknown_compositor(x11, nullptr, 0);
  EXPECT_EQ(unknown_compositor.window_facts(bridge).pid, 500u);
}

}  // namespace
}  // namespace pelta::platform::gnome
