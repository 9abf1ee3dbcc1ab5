// Process facts from /proc.
#include "platform/linux/process_facts.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/proc_info.h"
#include "rich/unicode_text.h"

namespace pelta::platform {

std::optional<std::string> linux_process_image_path(ProcessId pid) {
  if (pid == 0) return std::nullopt;
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return std::nullopt;
  std::string text = path.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted)) {
    text.resize(text.size() - kDeleted.size());
  }
  return rich::utf8_lossy(text);
}

std::optional<std::uint32_t> linux_process_integrity_level(ProcessId pid) {
  const std::optional<std::uint32_t> uid = process_effective_uid(kProcRoot, pid);
  if (!uid) return std::nullopt;
  return *uid == 0 ? kIntegrityHigh : kIntegrityMedium;
}

std::uint32_t linux_own_integrity_level() {
  return ::geteuid() == 0 ? kIntegrityHigh : kIntegrityMedium;
}

}  // namespace pelta::platform
