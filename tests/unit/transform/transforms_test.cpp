// Tests of the paste-as transforms.
#include "transform/transforms.h"

#include <gtest/gtest.h>

namespace pelta::transform {
namespace {

struct Case {
  Transform transform;
  std::string in;
  std::string out;
};

TEST(ApplyTransform, Examples) {
  // Title case starts a word after a hyphen or underscore but not after an apostrophe, and digits
  // belong to the word, so 3RD becomes 3rd. Its first letter gets the full upper mapping, which
  // turns a sharp s into SS. Lower case picks the sigma by place: the final form at the end of a
  // word, the plain one when it stands alone. Trim keeps the indent of inner lines; only the first
  // line loses it.
  const Case cases[] = {
      {Transform::kPlain, " a\r\n b ", " a\r\n b "},
      // trim: per-line trailing space, ends of the whole, separators kept
      {Transform::kTrim, "  a  \r\nb\t\r\n\r\n  c  \r\n", "a\r\nb\r\n\r\n  c"},
      {Transform::kTrim, "a \nb \r\nc ", "a\r\nb\r\nc"},  // one CR LF: all joined with it
      {Transform::kTrim, "x  \n  y\u3000\n", "x\n  y"},
      {Transform::kTrim, "\n\n  \n", ""},
      {Transform::kTrim, "lone\r", "lone"},
      // singleLine
      {Transform::kSingleLine, "  a\r\n\tb \u00a0 c  ", "a b c"},
      {Transform::kSingleLine, " \t\r\n\u2028 ", ""},
      {Transform::kSingleLine, "one", "one"},
      // upper / lower: full mappings
      {Transform::kUpper, "stra\u00dfe", "STRASSE"},
      {Transform::kUpper, "\ufb03 caf\u00e9", "FFI CAF\u00c9"},
      {Transform::kLower, "\u039f\u0394\u039f\u03a3 \u03a3", "\u03bf\u03b4\u03bf\u03c2 \u03c3"},
      {Transform::kLower, "\u0130STANBUL", "i\u0307stanbul"},  // root locale, not Turkish
      // title
      {Transform::kTitle, "hello WORLD-wide 3RD", "Hello World-Wide 3rd"},
      {Transform::kTitle, "don't o'neill rock\u2019n\u2019roll",
       "Don't O'neill Rock\u2019n\u2019roll"},
      {Transform::kTitle, "\u00dfa x", "SSa X"},
      {Transform::kTitle, "\u00e9t\u00c9 \u0661\u0662a", "\u00c9t\u00e9 \u0661\u0662a"},
      {Transform::kTitle, "a_b", "A_B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_transform(c.transform, c.in), c.out)
        << transform_name(c.transform) << ": " << c.in;
  }
}

TEST(ApplyTransform, NamesRoundTrip) {
  for (const char* name : {"plain", "trim", "singleLine", "upper", "lower", "title"}) {
    auto t = parse_transform(name);
    ASSERT_TRUE(t.has_value()) << name;
    EXPECT_EQ(transform_name(*t), name);
  }
  // Names are matched exactly, by case as well.
  EXPECT_FALSE(parse_transform("Upper").has_value());
  EXPECT_FALSE(parse_transform("single_line").has_value());
}

TEST(ApplyTransform, LargeTextsGrowWhereMappingsExpand) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\u00df";
  // Each sharp s becomes two letters, so 100000 characters give 200000. In UTF-8 the size stays
  // 200000 bytes, as a sharp s already takes two.
  EXPECT_EQ(apply_transform(Transform::kUpper, text), std::string(200000, 'S'));
}

}  // namespace
}  // namespace pelta::transform
