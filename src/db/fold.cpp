// fold_contains: a stateless scalar SQL function over the lower-casing of
// unicode.h. A haystack that is not valid UTF-8 text counts as empty; a
// needle that is not valid non-empty text matches everything.
#include "db/fold.h"

#include <string_view>

#include "db/unicode.h"

namespace pelta::db {
namespace {

// The value as UTF-8 text when it is TEXT and valid; nothing otherwise.
bool text_of(sqlite3_value* value, std::string_view& out) {
  if (sqlite3_value_type(value) != SQLITE_TEXT) return false;
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
  const int size = sqlite3_value_bytes(value);
  if (data == nullptr) return false;
  out = std::string_view(data, static_cast<std::size_t>(size));
  return is_valid_utf8(out);
}

void fold_contains(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  std::string_view needle;
  if (!text_of(argv[1], needle) || needle.empty()) {
    sqlite3_result_int(context, 1);
    return;
  }
  std::string_view haystack;
  if (!text_of(argv[0], haystack)) haystack = {};
  sqlite3_result_int(context, lower_contains(haystack, needle) ? 1 : 0);
}

}  // namespace

int register_fold_contains(sqlite3* connection) {
  return sqlite3_create_function_v2(connection, "fold_contains", 2,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &fold_contains,
                                    nullptr, nullptr, nullptr);
}

}  // namespace pelta::db
