// Event scripts with escaped literals.
#include "platform/gtk/event_script.h"

#include <nlohmann/json.hpp>

#include "rich/unicode_text.h"

namespace pelta::platform::gtk {
namespace {

// ASCII characters that close an HTML script element or start an entity.
// JSON strings may hold them; outside strings they never occur.
std::string escape_markup(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string dump_ascii(const nlohmann::json& value) {
  return escape_markup(
      value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string json_script_literal(std::string_view json) {
  auto value = nlohmann::json::parse(rich::utf8_lossy(json), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return "null";
  return dump_ascii(value);
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  const std::string name = dump_ascii(nlohmann::json(std::string(event)));
  return "window.__pelta&&window.__pelta.emit&&window.__pelta.emit(" + name + "," +
         json_script_literal(payload_json) + ");";
}

}  // namespace pelta::platform::gtk
