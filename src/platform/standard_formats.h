// The standard (numbered, never registered) clipboard formats the Linux
// desktop backends serve, with the names their format mapping knows them
// by. Any other standard id (CF_DIBV5, CF_TEXT, …) has no X target or MIME
// type there: it is never available, reads find nothing and writes are
// refused. The fake clipboard holds the core to the same list.
#pragma once

#include <array>
#include <string_view>

#include "platform/clipboard.h"

namespace pelta::platform {

inline constexpr std::string_view kUnicodeTextName = "CF_UNICODETEXT";
inline constexpr std::string_view kDibName = "CF_DIB";

struct StandardFormat {
  FormatId id;
  std::string_view name;
};

inline constexpr std::array<StandardFormat, 2> kServedStandardFormats = {{
    {kFormatUnicodeText, kUnicodeTextName},
    {kFormatDib, kDibName},
}};

// The name of standard format `format` when the Linux backends serve it,
// else "".
constexpr std::string_view served_standard_format_name(FormatId format) {
  for (const StandardFormat& standard : kServedStandardFormats) {
    if (standard.id == format) return standard.name;
  }
  return {};
}

}  // namespace pelta::platform
