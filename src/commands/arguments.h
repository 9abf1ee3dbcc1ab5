// Strict decoding of a command's JSON arguments: exact camelCase keys, the
// declared kinds, known enumeration values. A call that does not fit is
// rejected with a clear sentence before its handler runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelta::commands {

// The largest argument text a call may carry: the longest snippet with
// every unit escaped as "\uXXXX" (6 bytes), its name and the JSON around
// them fit with room to spare.
inline constexpr std::size_t kMaxArgumentBytes = std::size_t{8} * 1024 * 1024;
// The deepest nesting of objects and arrays a call may carry. The deepest
// command needs three levels (update_settings: the arguments, "settings",
// "excludedApps"); one more leaves room for a settings field holding a list
// of records.
inline constexpr int kMaxArgumentNesting = 4;

enum class ArgKind {
  kText,
  kBoolean,
  kUnsigned32,      // 0 … 4,294,967,295
  kInteger64,       // signed 64-bit
  kChoice,          // one of `choices`
  kOptionalChoice,  // null, absent, or one of `choices`
  kObject,          // a JSON object, checked further by the handler
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  std::vector<std::string_view> choices = {};
};

// Decoded arguments of one call. REQUIRES: accessed keys were declared with
// the matching kind (the decoder has checked the values).
class Args {
 public:
  explicit Args(nlohmann::json object) : object_(std::move(object)) {}

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint32_t unsigned32(std::string_view key) const;
  std::int64_t integer64(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  const nlohmann::json& object(std::string_view key) const;

 private:
  nlohmann::json object_;
};

// Parses `json_text` (empty or "null" means no arguments) and checks it
// against `specs`: at most kMaxArgumentBytes and kMaxArgumentNesting deep,
// every declared key present (an optional choice may be absent), no
// undeclared key, no key twice, every value of its kind.
Result<Args> decode_args(std::string_view command, std::string_view json_text,
                         const std::vector<ArgSpec>& specs);

// Parses JSON text, refusing text over kMaxArgumentBytes, nesting deeper
// than kMaxArgumentNesting and an object that holds the same key twice.
// Stops at the first of these faults.
Result<nlohmann::json> parse_json_strict(std::string_view text);

}  // namespace pelta::commands
