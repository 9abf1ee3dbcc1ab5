// Strict argument decoding: what is accepted and the sentence for what is not.
#include "commands/arguments.h"

#include <gtest/gtest.h>

namespace pelta::commands {
namespace {

// Holds only required arguments: a free text, a choice from a fixed list and two unsigned 32-bit
// numbers. The cases below point at this list rather than copy it, so it has to outlive them.
const std::vector<ArgSpec> kSearchArgs = {
    {"query", ArgKind::kText},
    {"filter", ArgKind::kChoice, {"all", "favorites", "snippets", "images"}},
    {"offset", ArgKind::kUnsigned32},
    {"limit", ArgKind::kUnsigned32}};
// Adds what the search list lacks: a signed 64-bit number and a choice that may be null or left
// out.
const std::vector<ArgSpec> kPasteArgs = {
    {"kind", ArgKind::kChoice, {"entry", "snippet"}},
    {"id", ArgKind::kInteger64},
    {"transform", ArgKind::kOptionalChoice, {"plain", "upper"}}};

// One call and its expected outcome. `specs` points at one of the two lists above and owns
// nothing.
struct Case {
  const std::vector<ArgSpec>* specs;
  std::string json;
  std::string error;  // empty = accepted
};

TEST(DecodeArgs, AcceptsExactCallsAndRejectsEverythingElseWithASentence) {
  // Number limits are tested on both sides. 4294967295 is the largest unsigned 32-bit value and
  // passes, while 4294967296 is refused. For the id, the lowest signed 64-bit value passes and
  // 9223372036854775808, one above the highest, is refused. Names are compared with case, so "All"
  // is not "all", and "Limit" counts as an unknown argument beside "limit".
  const Case cases[] = {
      {&kSearchArgs, R"({"query":"","filter":"all","offset":0,"limit":4294967295})", ""},
      {&kSearchArgs, R"({"query":"a","filter":"All","offset":0,"limit":1})",
       "The \u201cfilter\u201d argument of \u201csearch\u201d must be one of \u201call\u201d, "
       "\u201cfavorites\u201d, \u201csnippets\u201d, \u201cimages\u201d."},
      {&kSearchArgs, R"({"query":"a","filter":"all","offset":-1,"limit":1})",
       "The \u201coffset\u201d argument of \u201csearch\u201d must be a whole number from 0 to "
       "4294967295."},
      {&kSearchArgs, R"({"query":"a","filter":"all","offset":0,"limit":4294967296})",
       "The \u201climit\u201d argument of \u201csearch\u201d must be a whole number from 0 to "
       "4294967295."},
      {&kSearchArgs, R"({"query":"a","filter":"all","offset":1.5,"limit":1})",
       "The \u201coffset\u201d argument of \u201csearch\u201d must be a whole number from 0 to "
       "4294967295."},
      {&kSearchArgs, R"({"query":7,"filter":"all","offset":0,"limit":1})",
       "The \u201cquery\u201d argument of \u201csearch\u201d must be a text."},
      {&kSearchArgs, R"({"filter":"all","offset":0,"limit":1})",
       "The command \u201csearch\u201d needs the \u201cquery\u201d argument."},
      {&kSearchArgs, R"({"query":"","filter":"all","offset":0,"limit":1,"Limit":2})",
       "The command \u201csearch\u201d has no \u201cLimit\u201d argument."},
      {&kSearchArgs, R"({"query":"","query":"x","filter":"all","offset":0,"limit":1})",
       "The arguments name the same key twice."},
      {&kSearchArgs, R"([1,2])", "The arguments of \u201csearch\u201d must be a JSON object."},
      {&kSearchArgs, R"({"query":)", "The arguments are not valid JSON."},
      // A null or absent optional choice means "none"; a wrong one is refused.
      {&kPasteArgs, R"({"kind":"entry","id":-9223372036854775808,"transform":null})", ""},
      {&kPasteArgs, R"({"kind":"entry","id":1})", ""},
      {&kPasteArgs, R"({"kind":"entry","id":9223372036854775808})",
       "The \u201cid\u201d argument of \u201csearch\u201d must be a whole number."},
      {&kPasteArgs, R"({"kind":"entry","id":1,"transform":"shout"})",
       "The \u201ctransform\u201d argument of \u201csearch\u201d must be null or one of "
       "\u201cplain\u201d, \u201cupper\u201d."},
  };
  for (const auto& c : cases) {
    // The command name is fixed and only serves the wording, which is why the errors for the paste
    // list speak of "search" too.
    auto args = decode_args("search", c.json, *c.specs);
    if (c.error.empty()) {
      EXPECT_TRUE(args.ok()) << c.json << ": " << (args.ok() ? "" : args.message());
    } else {
      // Has to end the test on an accepted call, because the next line reads the message of a
      // failed result.
      ASSERT_FALSE(args.ok()) << c.json;
      EXPECT_EQ(args.message(), c.error) << c.json;
    }
  }
}

TEST(DecodeArgs, NoArgumentsMayBeEmptyNullOrAnEmptyObject) {
  // A command with an empty argument list accepts three spellings of "nothing".
  for (const char* json : {"", "null", "{}"}) {
    EXPECT_TRUE(decode_args("get_counts", json, {}).ok()) << json;
  }
  // The empty list still counts as a list: any key is one too many.
  EXPECT_FALSE(decode_args("get_counts", R"({"x":1})", {}).ok());
}

TEST(ParseJsonStrict, FindsDuplicateKeysInNestedObjectsOnly) {
  // Both "theme" keys sit in the same inner object, so the check must reach below the top level.
  EXPECT_FALSE(parse_json_strict(R"({"settings":{"theme":"dark","theme":"light"}})").ok());
  // A key may come back in another object: "k" appears in two sibling objects and in two array
  // elements, but never twice within one.
  EXPECT_TRUE(parse_json_strict(R"({"a":{"k":1},"b":{"k":2},"c":[{"k":1},{"k":2}]})").ok());
}

// LEVELS copies of OPEN, then INNER, then LEVELS copies of CLOSE.
std::string nested(const std::string& open, const std::string& close, int levels,
                   const std::string& inner = "") {
  // For example, nested("[", "]", 2, "1") gives "[[1]]".
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(ParseJsonStrict, BoundsNestingAndSizeWithASentence) {
  // Objects and arrays both count as levels. The accepted {"settings":{"x":[{"y":1}]}} is object,
  // object, array, object, so exactly 4; with [[[1]]] as the value of "x" it is 5. The cases with
  // 100'000 levels must end in the same sentence as the one that is a single level over.
  const std::string too_deep = "The arguments are nested too deeply (at most 4 levels).";
  // The longest snippet with every unit escaped still fits.
  std::string escaped_snippet = R"({"name":"n","content":")";
  // Each pass adds six bytes, a backslash and "u0001". That makes 6,291,456 bytes for 1,048,576
  // units, which stays below the limit of 8,388,608 with the keys around it.
  for (std::size_t i = 0; i < 1'048'576; ++i) escaped_snippet += "\\u0001";
  escaped_snippet += "\"}";
  // The two quotes count as well: the limit less one, plus two, is 8388609 bytes, one too many.
  const std::string oversized = "\"" + std::string(kMaxArgumentBytes - 1, 'a') + "\"";
  const struct {
    std::string json;
    std::string error;  // empty = accepted
  } cases[] = {
      {R"({"settings":{"excludedApps":["a.exe"]}})", ""},
      {R"({"settings":{"x":[{"y":1}]}})", ""},
      {R"({"settings":{"x":[[[1]]]}})", too_deep},
      {R"({"settings":{"x":[)" + nested("[", "]", 100'000) + "]}}", too_deep},
      {nested("{\"a\":", "}", 100'000, "1"), too_deep},
      {escaped_snippet, ""},
      {oversized, "The arguments are too long (8388609 bytes; at most 8388608)."},
  };
  for (const auto& c : cases) {
    // Some inputs are megabytes long, so a failure shows only their first 60 characters.
    SCOPED_TRACE(c.json.substr(0, 60));
    auto parsed = parse_json_strict(c.json);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.ok()) << parsed.message();
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.message(), c.error);
    }
  }
}

}  // namespace
}  // namespace pelta::commands
