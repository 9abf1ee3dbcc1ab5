// Crash dumps off: a core file of Pelta would hold the clipboard history and
// any secret it had in memory, readable by whoever reads the dump folder
// (system crash collectors keep them for days).
#pragma once

namespace pelta::app {

// Set to "1" in the environment, keeps core dumps and debugger access as
// the system has them (for developers who need a dump or a debugger).
inline constexpr const char* kAllowCoreDumpsVariable = "PELTA_ALLOW_CORE_DUMPS";

// How far disable_core_dumps() goes.
enum class CoreDumps {
  // The core file size limit 0, soft and hard, so that neither a child
  // (the web processes inherit it) nor a later call can raise it. The
  // process stays dumpable: its /proc/PID files keep its own user, which
  // desktop services read to know the program (KWin grants its fake input
  // and window list only to a client whose /proc/PID/exe it can read).
  kNoCoreFile,
  // Also not dumpable (prctl PR_SET_DUMPABLE 0), which keeps debuggers and
  // other processes of the same user out of its memory but gives its
  // /proc/PID files to root: for programs that need no desktop service
  // (pelta-cli).
  kNoCoreFileNotDumpable,
};

// Unless kAllowCoreDumpsVariable is "1", switches core dumps off as `how`
// says. The process still reads its own /proc/self. Call first thing in
// main(). Returns true when dumps are off. A failure is not fatal.
bool disable_core_dumps(CoreDumps how);

}  // namespace pelta::app
