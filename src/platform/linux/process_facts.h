// Facts about processes read from /proc, the same for every Linux desktop
// backend: a process's image path, its integrity level (the effective
// user: root counts as high, everyone else as medium) and the application
// id of its Flatpak sandbox. LinuxDesktop answers the Desktop port's
// process questions with them once for every Linux backend.
//
// Thread safety: pure reads of the file system; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/types.h"

namespace pelta::platform {

// The full path of `pid`'s executable (UTF-8, invalid bytes replaced),
// without the " (deleted)" the kernel adds after an update; nothing when
// unreadable or `pid` is 0.
std::optional<std::string> linux_process_image_path(ProcessId pid);
// `pid`'s integrity level, or nothing when its status cannot be read.
std::optional<std::uint32_t> linux_process_integrity_level(ProcessId pid);
// This process's integrity level.
std::uint32_t linux_own_integrity_level();

// The process half of the Desktop port on Linux; a backend derives from it
// and supplies the windows.
class LinuxDesktop : public Desktop {
 public:
  ProcessId own_pid() final;
  std::optional<std::string> process_image_path(ProcessId pid) final;
  std::optional<std::uint32_t> process_integrity_level(ProcessId pid) final;
  std::optional<std::uint32_t> own_integrity_level() final;
  std::optional<std::string> process_app_id(ProcessId pid) final;

 protected:
  // `facts` with the executable and the sandbox's application id of its
  // pid filled in (left empty for pid 0).
  static WindowFacts with_process_facts(WindowFacts facts);
};

}  // namespace pelta::platform
