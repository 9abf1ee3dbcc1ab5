// The stand-in desktop portal as a program, for trying the real program
// against it by hand: serves on $DBUS_SESSION_BUS_ADDRESS (a private bus)
// with every consent given, until it is stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "fake_desktop_portal.h"

int main() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) {
    std::fputs("fake portal: DBUS_SESSION_BUS_ADDRESS is not set\n", stderr);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  pelta::platform::portal::testing::FakeDesktopPortal portal(address, {});
  if (!portal.ok()) return 1;
  std::puts("fake portal: serving");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  const auto record = portal.record();
  for (const auto& call : record.calls) std::printf("fake portal: %s\n", call.c_str());
  return 0;
}
