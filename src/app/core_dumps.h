// Crash dumps off: a core file of Pelta would hold the clipboard history and
// any secret it had in memory, readable by whoever reads the dump folder
// (system crash collectors keep them for days).
#pragma once

namespace pelta::app {

// Set to "1" in the environment, keeps core dumps and debugger access as
// the system has them (for developers who need a dump or a debugger).
inline constexpr const char* kAllowCoreDumpsVariable = "PELTA_ALLOW_CORE_DUMPS";

// Unless kAllowCoreDumpsVariable is "1": sets the core file size limit to
// 0 (soft and hard, so a child or a later call cannot raise it) and, when
// `undumpable`, makes the process non-dumpable too, which also stops
// another process of the same user from attaching a debugger or reading its
// memory through /proc. A non-dumpable process's /proc files belong to
// root, so services that identify a caller through them (the desktop
// portal opens /proc/PID/root) turn it away: the program, a portal client,
// keeps to the limit; pelta-cli is non-dumpable as well. The process still
// reads its own /proc/self. Call first thing in main(). Returns true when
// dumps are off. A failure of either call is not fatal.
bool disable_core_dumps(bool undumpable);

}  // namespace pelta::app
