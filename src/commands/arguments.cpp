// Argument decoding for the command dispatcher.
#include "commands/arguments.h"

#include <limits>
#include <set>
#include <string>

namespace pelta::commands {
namespace {

using nlohmann::json;

// Why the strict parse stopped early; thrown from the parser callback.
enum class Fault { kDuplicate, kTooDeep };

std::string curly_quoted(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// Completes the sentence “must be …” in decode_args. An optional choice between a and b reads:
// null or one of “a”, “b”.
std::string kind_phrase(const ArgSpec& spec) {
  switch (spec.kind) {
    case ArgKind::kText:
      return "a text";
    case ArgKind::kBoolean:
      return "true or false";
    case ArgKind::kUnsigned32:
      return "a whole number from 0 to 4294967295";
    case ArgKind::kInteger64:
      return "a whole number";
    case ArgKind::kObject:
      return "an object";
    case ArgKind::kChoice:
    case ArgKind::kOptionalChoice: {
      std::string phrase = spec.kind == ArgKind::kOptionalChoice ? "null or one of " : "one of ";
      for (std::size_t i = 0; i < spec.choices.size(); ++i) {
        if (i > 0) phrase += ", ";
        phrase += curly_quoted(spec.choices[i]);
      }
      return phrase;
    }
  }
  return "a value";
}

// Tests type and range without converting anything: the text "5" and the number 5.0 both fail as
// whole numbers. What passes here is what lets the Args getters read a value with no check of
// their own.
bool fits(const ArgSpec& spec, const json& value) {
  switch (spec.kind) {
    case ArgKind::kText:
      return value.is_string();
    case ArgKind::kBoolean:
      return value.is_boolean();
    case ArgKind::kUnsigned32:
      // The parser stores whole numbers from 0 up as unsigned and negative ones as signed, so each
      // form needs its own test. 4294967295 passes; 4294967296 and -1 fail.
      return value.is_number_unsigned()
                 ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                 : value.is_number_integer() && value.get<std::int64_t>() >= 0;
    case ArgKind::kInteger64:
      // An unsigned value above 9223372036854775807 would wrap to a negative number when read as
      // int64, so it is refused here.
      return value.is_number_integer() &&
             (!value.is_number_unsigned() ||
              value.get<std::uint64_t>() <=
                  static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case ArgKind::kObject:
      return value.is_object();
    case ArgKind::kOptionalChoice:
      // Only null is special for the optional kind; other values go through the same test as a
      // required choice.
      if (value.is_null()) return true;
      [[fallthrough]];
    case ArgKind::kChoice:
      if (!value.is_string()) return false;
      for (auto choice : spec.choices) {
        if (value.get_ref<const std::string&>() == choice) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

// Two kinds of failure meet here. Broken syntax yields a discarded value, since parser exceptions
// are off, while the callback throws a Fault, which that setting does not stop.
Result<json> parse_json_strict(std::string_view text) {
  if (text.size() > kMaxArgumentBytes) {
    return MakeError("The arguments are too long (" + std::to_string(text.size()) +
                     " bytes; at most " + std::to_string(kMaxArgumentBytes) + ").");
  }
  // One set of seen keys per open object. A repeated key or a container
  // opened too deep ends the parse at once, before the rest is built.
  std::vector<std::set<std::string>> open_objects;
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // `depth` counts the containers already open around this one.
        if (depth + 1 > kMaxArgumentNesting) throw Fault::kTooDeep;
        // Arrays get no key set, but they count towards the nesting limit like objects.
        if (event == json::parse_event_t::object_start) open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        // Looks only at the innermost open object: {"a":{"a":1}} passes, {"a":1,"a":2} stops at
        // the second key. Without this the parser would silently keep one of the two values.
        if (!open_objects.back().insert(parsed.get<std::string>()).second) throw Fault::kDuplicate;
        break;
      default:
        break;
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text, check, /*allow_exceptions=*/false);
  } catch (const Fault fault) {
    if (fault == Fault::kDuplicate) return MakeError("The arguments name the same key twice.");
    return MakeError("The arguments are nested too deeply (at most " +
                     std::to_string(kMaxArgumentNesting) + " levels).");
  }
  // The callback returns true for whatever it lets through, so a discarded value can only mean a
  // syntax error.
  if (value.is_discarded()) return MakeError("The arguments are not valid JSON.");
  return value;
}

// Empty text and JSON null both count as no arguments, which suits a command whose specs are all
// optional or that has none. The first problem found ends the decoding and is the one reported.
Result<Args> decode_args(std::string_view command, std::string_view json_text,
                         const std::vector<ArgSpec>& specs) {
  json object = json::object();
  if (!json_text.empty()) {
    auto parsed = parse_json_strict(json_text);
    if (!parsed.ok()) return parsed.error();
    if (!parsed->is_null()) object = std::move(parsed).value();
  }
  if (!object.is_object()) {
    return MakeError("The arguments of " + curly_quoted(command) + " must be a JSON object.");
  }
  // Unknown keys are looked for before missing ones, so “idd” typed for “id” is named itself
  // instead of being reported as a missing “id”.
  for (const auto& [key, value] : object.items()) {
    bool declared = false;
    for (const auto& spec : specs) declared = declared || spec.key == key;
    if (!declared) {
      return MakeError("The command " + curly_quoted(command) + " has no " + curly_quoted(key) +
                       " argument.");
    }
  }
  for (const auto& spec : specs) {
    const auto found = object.find(spec.key);
    if (found == object.end()) {
      // The key stays absent from the object, and optional_text later answers nothing for it.
      if (spec.kind == ArgKind::kOptionalChoice) continue;
      return MakeError("The command " + curly_quoted(command) + " needs the " +
                       curly_quoted(spec.key) + " argument.");
    }
    if (!fits(spec, *found)) {
      return MakeError("The " + curly_quoted(spec.key) + " argument of " + curly_quoted(command) +
                       " must be " + kind_phrase(spec) + ".");
    }
  }
  return Args(std::move(object));
}

std::string Args::text(std::string_view key) const {
  // Both at() and get() throw on a mismatch, so a command may read only keys it declared, with the
  // getter that fits their kind.
  return object_.at(std::string(key)).get<std::string>();
}
bool Args::boolean(std::string_view key) const { return object_.at(std::string(key)).get<bool>(); }
std::uint32_t Args::unsigned32(std::string_view key) const {
  // get() narrows without a range check; the limit tested for kUnsigned32 is what keeps the value
  // whole.
  return object_.at(std::string(key)).get<std::uint32_t>();
}
std::int64_t Args::integer64(std::string_view key) const {
  return object_.at(std::string(key)).get<std::int64_t>();
}
std::optional<std::string> Args::optional_text(std::string_view key) const {
  const auto found = object_.find(std::string(key));
  // Absent and null mean the same to the caller.
  if (found == object_.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();
}
const nlohmann::json& Args::object(std::string_view key) const {
  // Returns a reference into this Args, valid only while it lives.
  return object_.at(std::string(key));
}

}  // namespace pelta::commands
