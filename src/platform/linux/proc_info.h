// Facts about local processes read from a /proc tree: whether a process
// exists, its effective user, and the application id of a Flatpak sandbox.
// Every function takes the /proc root so tests can hand in a fixture tree.
//
// Thread safety: pure reads of the file system; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pelta::platform {

inline constexpr std::string_view kProcRoot = "/proc";

// True iff `proc_root`/PID exists (the process runs, or is a zombie).
bool process_exists(const std::filesystem::path& proc_root, ProcessId pid);

// The effective user id from `proc_root`/PID/status, or nothing.
std::optional<std::uint32_t> process_effective_uid(const std::filesystem::path& proc_root,
                                                   ProcessId pid);

// The Flatpak application id of process `pid` ("org.keepassxc.KeePassXC"):
// the name= of the [Application] group in the sandbox's own
// `proc_root`/PID/root/.flatpak-info, else the id in the systemd scope that
// Flatpak starts its apps in (app-flatpak-<id>-<n>.scope in
// `proc_root`/PID/cgroup). Nothing for a process outside a sandbox, or when
// the text found is not a well-formed application id.
std::optional<std::string> flatpak_app_id(const std::filesystem::path& proc_root, ProcessId pid);

// True iff `id` has the form of an application id: two or more dot-separated
// parts of ASCII letters, digits, "_" and "-", none empty or starting with a
// digit, at most 255 bytes.
bool is_application_id(std::string_view id);

}  // namespace pelta::platform
