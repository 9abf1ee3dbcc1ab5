// SwayIpc: sway's IPC socket ($SWAYSOCK): run a command, read the window
// tree. Each call opens its own connection, so it may be used from any
// thread. The key binding and the window pids of the Wayland backend come
// from here when the compositor is sway.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace pelta::platform::sway {

// One application window in sway's tree.
struct SwayWindow {
  std::uint32_t pid = 0;
  std::string app_id;  // the Wayland app id, or the X11 class under XWayland
  std::string title;
  bool focused = false;
};

class SwayIpc {
 public:
  // The socket named by $SWAYSOCK; nothing when unset.
  static std::optional<SwayIpc> FromEnvironment();
  explicit SwayIpc(std::string socket_path) : socket_path_(std::move(socket_path)) {}

  // Runs one sway command; the error is sway's own reason.
  Status run_command(const std::string& command) const;
  // Every application window of the tree.
  Result<std::vector<SwayWindow>> windows() const;
  // How many times windows() asked for the tree, by this object and its
  // copies together (each is a round trip through sway).
  std::uint64_t tree_reads() const { return tree_reads_->load(); }

 private:
  Result<std::string> request(std::uint32_t type, const std::string& payload) const;
  std::string socket_path_;
  std::shared_ptr<std::atomic<std::uint64_t>> tree_reads_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
};

// sway's name of `accelerator` ("Ctrl+Shift+v"), or nothing when its key
// has no name in the table the backend knows.
std::optional<std::string> sway_key_combo(const Accelerator& accelerator);

// A word sway's command parser and the shell it runs `exec` with take as
// it stands: nothing when `word` holds anything but letters, digits and
// "/._+-" (such a path is refused rather than quoted).
std::optional<std::string> sway_safe_word(const std::string& word);

}  // namespace pelta::platform::sway
