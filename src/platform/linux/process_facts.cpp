// Process facts from /proc, and the Desktop port's process half on Linux.
#include "platform/linux/process_facts.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/proc_info.h"
#include "rich/unicode_text.h"

namespace pelta::platform {

// Answers questions about a process id from what /proc shows at that moment, with nothing as the
// answer when it cannot be read. The LinuxDesktop overrides forward to the free functions here or
// call flatpak_app_id with the real /proc root. No result is kept, so two calls for one pid may
// disagree if the process ends in between.
std::optional<std::string> linux_process_image_path(ProcessId pid) {
  if (pid == 0) return std::nullopt;
  // The error_code overload turns an unreadable link, such as that of a process that has just
  // ended, into an empty answer instead of an exception.
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return std::nullopt;
  std::string text = path.string();
  constexpr std::string_view kDeleted = " (deleted)";
  // The strict comparison keeps the result from becoming empty. "/usr/bin/app (deleted)" loses 10
  // characters and becomes "/usr/bin/app".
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

ProcessId LinuxDesktop::own_pid() { return static_cast<ProcessId>(::getpid()); }

std::optional<std::string> LinuxDesktop::process_image_path(ProcessId pid) {
  return linux_process_image_path(pid);
}

std::optional<std::uint32_t> LinuxDesktop::process_integrity_level(ProcessId pid) {
  return linux_process_integrity_level(pid);
}

std::optional<std::uint32_t> LinuxDesktop::own_integrity_level() {
  return linux_own_integrity_level();
}

std::optional<std::string> LinuxDesktop::process_app_id(ProcessId pid) {
  return flatpak_app_id(kProcRoot, pid);
}

WindowFacts LinuxDesktop::with_process_facts(WindowFacts facts) {
  // With pid 0 both fields keep what the caller put there; otherwise both are overwritten, even
  // with nothing.
  if (facts.pid == 0) return facts;
  facts.executable = linux_process_image_path(facts.pid);
  facts.app_id = flatpak_app_id(kProcRoot, facts.pid);
  return facts;
}

}  // namespace pelta::platform
