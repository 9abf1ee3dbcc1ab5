// TestSystemBus: a private bus that stands in for the machine's system bus
// in a test process (DBUS_SYSTEM_BUS_ADDRESS points at it from the first
// use on), so the backends' resume watch can be driven without reaching
// logind: the test plays logind and announces the end of a sleep.
#pragma once

#include <dbus/dbus.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/xvfb_session.h"

namespace pelta::testing {

class TestSystemBus {
 public:
  // The process's bus, started on first use and kept until exit.
  static TestSystemBus& Get() {
    static TestSystemBus bus;
    return bus;
  }
  bool ok() const { return !address_.empty(); }

  // Sends logind's PrepareForSleep(false) (the machine woke up) from a
  // connection owning logind's name. True once the bus has it.
  bool AnnounceResume() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* conn = dbus_connection_open_private(address_.c_str(), &error);
    bool sent = false;
    if (conn != nullptr && dbus_bus_register(conn, &error) &&
        dbus_bus_request_name(conn, "org.freedesktop.login1", 0, &error) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      DBusMessage* signal = dbus_message_new_signal(
          "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
      dbus_bool_t going_to_sleep = FALSE;
      dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &going_to_sleep, DBUS_TYPE_INVALID);
      sent = dbus_connection_send(conn, signal, nullptr);
      dbus_message_unref(signal);
      dbus_connection_flush(conn);
    }
    if (conn != nullptr) {
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
    }
    dbus_error_free(&error);
    return sent;
  }

  ~TestSystemBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  TestSystemBus(const TestSystemBus&) = delete;
  TestSystemBus& operator=(const TestSystemBus&) = delete;

 private:
  TestSystemBus() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFD, 0);
    pid_ = XvfbSession::spawn({"dbus-daemon", std::string("--config-file=") + PELTA_TEST_BUS_CONFIG,
                               "--nofork", "--print-address=" + std::to_string(fds[1])});
    ::close(fds[1]);
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    ::close(fds[0]);
    if (!address_.empty()) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }

  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace pelta::testing
