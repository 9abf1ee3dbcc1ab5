// The desktop traces of a build without the desktop ports: none.
#include "cli/desktop_traces.h"

namespace pelta::cli {

std::vector<app::DesktopTrace> desktop_traces() { return {}; }

}  // namespace pelta::cli
