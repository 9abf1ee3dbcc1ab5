// SleepWatch over libdbus: a private system-bus connection with one match rule.
#include "platform/linux/sleep_watch.h"

#include <dbus/dbus.h>

#include <atomic>

#include "base/log.h"

namespace pelta::platform {

namespace {

// Turns a bus signal into a yes-or-no answer for a poll loop. The constructor leaves either a live
// connection with its descriptor or null and -1, and the other methods test the pointer first. The
// caller polls the descriptor, then calls take_resume to drain the queue.
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
    "member='PrepareForSleep'";

std::atomic<bool> g_missing_bus_logged{false};

}  // namespace

SleepWatch::SleepWatch() {
  DBusError error;
  dbus_error_init(&error);
  // A private connection belongs to this object alone, so it must be closed before its last
  // reference is dropped.
  bus_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (bus_ != nullptr) {
    // Otherwise libdbus would end the whole process when the bus disconnects.
    dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    // Passing an error makes this call wait for the bus's reply, so a rejected rule shows in the
    // check below.
    dbus_bus_add_match(bus_, kSleepMatch, &error);
    if (!dbus_error_is_set(&error) && dbus_connection_get_unix_fd(bus_, &fd_)) {
      dbus_connection_flush(bus_);
      return;
    }
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
    fd_ = -1;
  }
  if (!g_missing_bus_logged.exchange(true)) {
    log_line(std::string("no system bus, so no resume-from-sleep notices: ") +
             (error.message != nullptr ? error.message : "unknown error"));
  }
  dbus_error_free(&error);
}

SleepWatch::~SleepWatch() {
  if (bus_ == nullptr) return;
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

bool SleepWatch::take_resume() {
  if (bus_ == nullptr) return false;
  bool resumed = false;
  // A timeout of 0 keeps the poll loop from blocking here.
  dbus_connection_read_write(bus_, 0);
  while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
    if (dbus_message_is_signal(message, kManagerInterface, "PrepareForSleep")) {
      dbus_bool_t going_to_sleep = TRUE;
      // The signal carries true before sleep and false after waking, so only false counts. If both
      // are queued, the loop still returns true once.
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &going_to_sleep,
                                DBUS_TYPE_INVALID) &&
          !going_to_sleep) {
        resumed = true;
      }
    }
    dbus_message_unref(message);
  }
  return resumed;
}

}  // namespace pelta::platform
