// disable_core_dumps: setrlimit (and prctl when asked), unless the
// developer switch says otherwise.
#include "app/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

namespace pelta::app {

bool disable_core_dumps(bool undumpable) {
  const char* allow = std::getenv(kAllowCoreDumpsVariable);
  if (allow != nullptr && std::string_view(allow) == "1") return false;
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  if (!undumpable) return limited;
  return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
}

}  // namespace pelta::app
