// disable_core_dumps: setrlimit, and prctl where asked, unless the
// developer switch says otherwise.
#include "app/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

namespace pelta::app {

bool disable_core_dumps(CoreDumps how) {
  const char* allow = std::getenv(kAllowCoreDumpsVariable);
  if (allow != nullptr && std::string_view(allow) == "1") return false;
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  if (how == CoreDumps::kNoCoreFile) return limited;
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable;
}

}  // namespace pelta::app
