// The lock that tells whether a process uses a data folder: Pelta and
// pelta-cli hold it shared while they run; removing the folder takes it
// exclusively, so it never deletes a history that is open.
#pragma once

#include <filesystem>

#include "app/data_dir.h"
#include "base/result.h"

namespace pelta::app {

// An flock on the data folder itself (no file of its own), released when
// the object goes. Movable, not copyable.
class DataDirLock {
 public:
  DataDirLock() = default;
  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();

  // Holds the opened data folder shared, without waiting (on its own
  // descriptor, a duplicate of dir.fd). Fails when a removal holds it.
  static Result<DataDirLock> share(const DataDir& dir);
  // Holds `dir` alone, without waiting. Fails with kDataDirInUseMessage
  // while another process holds it, and when `dir` is a symbolic link.
  static Result<DataDirLock> take(const std::filesystem::path& dir);

  bool held() const { return fd_ >= 0; }

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  static Result<DataDirLock> lock(int fd, const std::filesystem::path& dir, int operation);

  int fd_ = -1;
};

inline constexpr const char* kDataDirInUseMessage =
    "Pelta is running. Quit it first (pelta --quit), then try again.";

}  // namespace pelta::app
