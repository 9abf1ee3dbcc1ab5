// Names the calling thread for debuggers, `top -H` and crash reports.
#pragma once

#include <string_view>

namespace pelta::base {

// Linux keeps at most 15 bytes of a thread's name and refuses a longer one
// outright, so longer names are cut to their first 15 bytes.
inline constexpr std::size_t kThreadNameMax = 15;

void name_this_thread(std::string_view name);

}  // namespace pelta::base
