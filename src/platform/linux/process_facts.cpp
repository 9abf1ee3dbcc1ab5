// Process facts from /proc.
#include "platform/linux/process_facts.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop.h"
#include "rich/unicode_text.h"

namespace pelta::platform {

namespace {

std::optional<std::uint32_t> effective_uid(ProcessId pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    std::uint32_t real = 0;
    std::uint32_t effective = 0;
    if (fields >> real >> effective) return effective;
  }
  return std::nullopt;
}

}  // namespace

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
  const std::optional<std::uint32_t> uid = effective_uid(pid);
  if (!uid) return std::nullopt;
  return *uid == 0 ? kIntegrityHigh : kIntegrityMedium;
}

std::uint32_t linux_own_integrity_level() {
  return ::geteuid() == 0 ? kIntegrityHigh : kIntegrityMedium;
}

}  // namespace pelta::platform
