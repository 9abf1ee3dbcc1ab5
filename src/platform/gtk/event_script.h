// The script that delivers one event to a page: the event's name and its
// JSON payload written into the source as literals that cannot end the
// call, the statement or the script early, whatever bytes they carry.
#pragma once

#include <string>
#include <string_view>

namespace pelta::platform::gtk {

// Re-encodes `json` as a JavaScript literal: the value is parsed and written
// back with every non-ASCII character as \uXXXX (so U+2028/U+2029 cannot end
// a line) and "<", ">", "&" as \u escapes (so "</script>" never appears);
// invalid UTF-8 becomes U+FFFD first. Text that is not one JSON value
// gives "null".
std::string json_script_literal(std::string_view json);

// `window.__pelta.emit("<event>", <payload>)`, guarded so a page without the
// emitter ignores it.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace pelta::platform::gtk
