// The update state `Updates`: the pending release and the update status,
// each behind its own lock, and the routines behind the commands
// "get_update_status", "check_for_updates", "install_update" and
// "dismiss_update_notice" and the thread "updates".
//
// Locks: the status lock and the pending lock are taken one at a time,
// never together, and neither is held while the network is used or an
// event is emitted. The flags `checking` and `installing` keep two checks,
// or a check and an install, from overlapping.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "state/context.h"
#include "updates/updater.h"

namespace pelta::updates {

inline constexpr const char* kCheckFailedMessage =
    "Couldn't check for updates. Check your internet connection and try again.";
inline constexpr const char* kNothingToInstallMessage =
    "There's no update to install. Check for updates first.";
inline constexpr const char* kInstallFailedStatus =
    "The update couldn't be installed. Check again, or download it from the website.";
inline constexpr const char* kInstallFailedMessage = "The update couldn't be installed.";

struct AvailableRelease {
  std::string version;
  std::optional<std::string> notes;
  bool operator==(const AvailableRelease&) const = default;
};

// The update status record.
struct UpdateStatus {
  bool supported = false;
  bool checking = false;
  bool installing = false;
  std::optional<AvailableRelease> available;
  std::optional<std::int64_t> last_checked;
  std::optional<std::string> error;
  bool operator==(const UpdateStatus&) const = default;
};

// JSON form, keys in the order "supported", "checking", "installing",
// "available" ({"version","notes"} or null), "lastChecked", "error".
nlohmann::ordered_json update_status_json(const UpdateStatus& status);

class Updates {
 public:
  // `updater` is null for a packaged program: then nothing is ever checked.
  explicit Updates(std::unique_ptr<Updater> updater) : updater_(std::move(updater)) {}

  bool supported() const { return updater_ != nullptr; }
  Updater* updater() const { return updater_.get(); }

  UpdateStatus status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
  }
  // Runs `change` on the status under its lock.
  template <typename Change>
  auto change_status(Change&& change) {
    std::lock_guard lock(status_mutex_);
    return change(status_);
  }
  std::optional<Release> take_pending() {
    std::lock_guard lock(pending_mutex_);
    return std::exchange(pending_, std::nullopt);
  }
  void set_pending(std::optional<Release> release) {
    std::lock_guard lock(pending_mutex_);
    pending_ = std::move(release);
  }

 private:
  const std::unique_ptr<Updater> updater_;
  mutable std::mutex status_mutex_;
  UpdateStatus status_;
  std::mutex pending_mutex_;
  std::optional<Release> pending_;
};

// The update state of `ctx`, or a shared unsupported one when the program
// was started without an updater.
Updates& updates_of(app::AppContext& ctx);

// The status record, with "supported" filled in.
UpdateStatus update_status_snapshot(Updates& updates);
// Snapshot, then broadcast "update-changed".
void emit_update_status(app::AppContext& ctx, Updates& updates);

// Asks the updater for the manifest and records the outcome. Does nothing
// for a packaged program or while a check or an install runs.
void check_for_updates_now(app::AppContext& ctx);

// Command "install_update": downloads, verifies and installs the pending
// release. Returns only when there was none or the install failed; on
// success the restart hook ends the program. `observer`, if set, sees the
// same progress as the "update-progress" events (pelta-cli prints it).
Status install_update(app::AppContext& ctx, const platform::HttpProgress& observer = {});

// Command "dismiss_update_notice": clears `update_available` and emits
// "status-changed"; the update state stays.
Status dismiss_update_notice(app::AppContext& ctx);

}  // namespace pelta::updates
