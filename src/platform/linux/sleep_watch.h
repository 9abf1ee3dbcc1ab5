// SleepWatch: logind's PrepareForSleep signal on the system bus, read from
// a poll loop. Without a system bus (containers, test sessions) it reports
// nothing, and says so once in the log.
#pragma once

#include <memory>

struct DBusConnection;

namespace pelta::platform {

class SleepWatch {
 public:
  // Connects to the system bus; never fails (a missing bus is logged once).
  SleepWatch();
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // The descriptor to poll for reading, or -1 without a bus.
  int fd() const { return fd_; }
  // Reads what arrived; returns true when the machine just woke up.
  bool take_resume();

 private:
  DBusConnection* bus_ = nullptr;
  int fd_ = -1;
};

}  // namespace pelta::platform
