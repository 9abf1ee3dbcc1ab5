// Process facts from /proc: existence, effective uid, Flatpak application id.
#include "platform/linux/proc_info.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace pelta::platform {

namespace {

// The files read here are a few hundred bytes; anything longer is not theirs.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;
constexpr std::size_t kMaxApplicationIdBytes = 255;
constexpr std::string_view kScopePrefix = "app-flatpak-";
constexpr std::string_view kScopeSuffix = ".scope";

std::filesystem::path pid_dir(const std::filesystem::path& proc_root, ProcessId pid) {
  return proc_root / std::to_string(pid);
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested, so a file of exactly 65536 bytes is accepted and a
  // longer one is noticed. The size is found by reading, as files in /proc commonly report a size
  // of zero.
  std::string text(kMaxProcFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > kMaxProcFileBytes) return std::nullopt;
  text.resize(got);
  return text;
}

// The views point into the caller's text, which must outlive them. Empty lines inside are kept,
// but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The value of `key` in the [Application] group of a key file.
std::optional<std::string> application_name(std::string_view key_file) {
  bool in_group = false;
  for (std::string_view line : lines_of(key_file)) {
    line = trim(line);
    if (line.starts_with('[')) {
      // Any other group header switches this off again, so a "name" key in a later group is not
      // picked up.
      in_group = line == "[Application]";
      continue;
    }
    if (!in_group) continue;
    const std::size_t equals = line.find('=');
    // Split at the first equals sign, so the value may contain more of them.
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "name") continue;
    return std::string(trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

// The id in a cgroup path ending in "app-flatpak-<id>-<digits>.scope".
std::optional<std::string> scope_application_id(std::string_view cgroup_file) {
  for (std::string_view line : lines_of(cgroup_file)) {
    line = trim(line);
    if (!line.ends_with(kScopeSuffix)) continue;
    const std::size_t slash = line.rfind('/');
    std::string_view unit = slash == std::string_view::npos ? line : line.substr(slash + 1);
    if (!unit.starts_with(kScopePrefix)) continue;
    unit.remove_prefix(kScopePrefix.size());
    unit.remove_suffix(kScopeSuffix.size());
    // The last dash is the separator because the id may contain dashes itself:
    // "org.example.My-App-1234" gives "org.example.My-App".
    const std::size_t dash = unit.rfind('-');
    // An empty tail has to be rejected here, since the digit check below finds no offending
    // character in it and would accept it.
    if (dash == std::string_view::npos || dash + 1 == unit.size()) continue;
    if (unit.substr(dash + 1).find_first_not_of("0123456789") != std::string_view::npos) continue;
    return std::string(unit.substr(0, dash));
  }
  return std::nullopt;
}

// Written out by range so that the result does not depend on the locale, and bytes above 127 are
// never letters.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool process_exists(const std::filesystem::path& proc_root, ProcessId pid) {
  if (pid == 0) return false;
  // With an error code passed in, a failed lookup returns false instead of throwing.
  std::error_code error;
  return std::filesystem::is_directory(pid_dir(proc_root, pid), error);
}

std::optional<std::uint32_t> process_effective_uid(const std::filesystem::path& proc_root,
                                                   ProcessId pid) {
  if (pid == 0) return std::nullopt;
  const auto status = read_small_file(pid_dir(proc_root, pid) / "status");
  if (!status) return std::nullopt;
  for (std::string_view line : lines_of(*status)) {
    if (!line.starts_with("Uid:")) continue;
    // The line lists the real, effective, saved and filesystem uids in that order, separated by
    // tabs that the stream skips. "Uid: 1000 0 0 0" therefore yields 0, the second number.
    std::istringstream fields{std::string(line.substr(4))};
    std::uint32_t real = 0;
    std::uint32_t effective = 0;
    if (fields >> real >> effective) return effective;
  }
  return std::nullopt;
}

std::optional<std::string> flatpak_app_id(const std::filesystem::path& proc_root, ProcessId pid) {
  if (pid == 0) return std::nullopt;
  const std::filesystem::path dir = pid_dir(proc_root, pid);
  // Going through the process's "root" link reads the file as that process sees it, inside its
  // sandbox. If it can't be read, or its name is no valid id, the cgroup is tried next.
  if (auto info = read_small_file(dir / "root" / ".flatpak-info")) {
    if (auto name = application_name(*info); name && is_application_id(*name)) return name;
  }
  if (auto cgroup = read_small_file(dir / "cgroup")) {
    if (auto id = scope_application_id(*cgroup); id && is_application_id(*id)) return id;
  }
  return std::nullopt;
}

bool is_application_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxApplicationIdBytes) return false;
  int parts = 0;
  // The bound includes id.size() so that a trailing dot is caught: in "org.example." (12 bytes)
  // start reaches 12 and the part there is empty, which fails. Without that dot the size is 11,
  // start becomes 12 and the loop ends with two parts.
  for (std::size_t start = 0; start <= id.size();) {
    std::size_t end = id.find('.', start);
    if (end == std::string_view::npos) end = id.size();
    const std::string_view part = id.substr(start, end - start);
    // An empty part means a leading, trailing or doubled dot. It must be ruled out first, because
    // front() needs at least one character.
    if (part.empty() || is_ascii_digit(part.front())) return false;
    for (char c : part) {
      if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_' && c != '-') return false;
    }
    ++parts;
    start = end + 1;
  }
  // A single word such as "org" has valid characters but only one part, so it is refused.
  return parts >= 2;
}

}  // namespace pelta::platform
