// Tests of text preparation, the counts and the lossy UTF-8 reader.
#include "rich/text_prepare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rich/unicode_text.h"

namespace pelta::rich {
namespace {

TEST(PrepareText, KeepsTextExactlyAsCopied) {
  PreparedText p = prepare_text(u"  hello \r\n");
  ASSERT_EQ(p.kind, PreparedText::Kind::kText);
  EXPECT_EQ(p.text, "  hello \r\n");
  EXPECT_EQ(char_count(p.text), 10);
  EXPECT_EQ(line_count(p.text), 1);
}

TEST(PrepareText, ConvertsAndReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {u"a\u00e9\u20ac", "a\xc3\xa9\xe2\x82\xac"},
      {std::u16string{0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},          // a pair
      {std::u16string{u'x', 0xD83D}, "x\xef\xbf\xbd"},               // lone high at end
      {std::u16string{0xDE00, u'x'}, "\xef\xbf\xbdx"},               // lone low
      {std::u16string{0xDE00, 0xD83D}, "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
      {std::u16string{u'a', 0, u'b'}, "a"},                          // cut at the first zero
  };
  for (const Case& c : cases) {
    PreparedText p = prepare_text(c.units);
    ASSERT_EQ(p.kind, PreparedText::Kind::kText);
    EXPECT_EQ(p.text, c.utf8);
  }
  // The replaced surrogate keeps the unit count, so the character count is
  // the number of scalar values.
  EXPECT_EQ(char_count("x\xef\xbf\xbd\xf0\x9f\x98\x80"), 3);
}

TEST(PrepareText, BlankTexts) {
  const std::u16string blanks[] = {u"", u" \t\r\n\v\f", u"\u3000", u"\u00a0\u2028\u205f\u0085",
                                   std::u16string{0, u'a'}};
  for (const auto& units : blanks) {
    EXPECT_EQ(prepare_text(units).kind, PreparedText::Kind::kBlank);
  }
  // Not White_Space: zero-width space and BOM.
  EXPECT_EQ(prepare_text(u"\u200b").kind, PreparedText::Kind::kText);
  EXPECT_EQ(prepare_text(u"\ufeff").kind, PreparedText::Kind::kText);
}

TEST(PrepareText, UnitLimit) {
  std::u16string at_limit(kMaxTextUnits, u'a');
  EXPECT_EQ(prepare_text(at_limit).kind, PreparedText::Kind::kText);

  std::u16string over(kMaxTextUnits + 1, u'a');
  PreparedText p = prepare_text(over);
  EXPECT_EQ(p.kind, PreparedText::Kind::kTooLarge);
  EXPECT_EQ(p.units, kMaxTextUnits + 1);

  // Only the units before the first zero count.
  over[10] = 0;
  EXPECT_EQ(prepare_text(over).kind, PreparedText::Kind::kText);

  // A text of 1,000,000 ASCII characters is kept.
  EXPECT_EQ(prepare_text(std::u16string(1'000'000, u'x')).text.size(), 1'000'000u);
}

TEST(LineCount, SplitsAtLineFeeds) {
  struct Case {
    std::string text;
    std::int64_t lines;
  } cases[] = {{"", 1},       {"one line", 1}, {"a\nb\n", 2}, {"a\n\nb", 3},
               {"a\r\nb", 2}, {"\n", 1},       {"\n\n", 2},   {"a\rb", 1}};
  for (const Case& c : cases) EXPECT_EQ(line_count(c.text), c.lines) << c.text;
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},                              // truncated 3-byte sequence
      {"\xe2\x82x", "\xef\xbf\xbdx"},                            // interrupted
      {"\xf0\x9f\x98", "\xef\xbf\xbd"},                          // truncated 4-byte sequence
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong lead
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // encoded surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // > U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

// Clipboard text as the core keeps it: low byte first, one zero unit at the
// end; reading stops at the first zero unit and drops an odd last byte.
TEST(Utf16Le, EncodesWithOneZeroUnitAndDecodesUpToTheFirst) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(utf16le_encode(utf8_to_utf16("a\xF0\x9F\x98\x80")),
            (Bytes{'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  EXPECT_EQ(utf16le_encode(u""), (Bytes{0, 0}));
  struct Case {
    Bytes in;
    std::u16string out;
  } cases[] = {
      {{'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}, u"a\U0001F600"},
      {{'a', 0, 0, 0, 'b', 0}, u"a"},      // text after the zero unit is not read
      {{'a', 0, 0xAC, 0x20}, u"a\u20AC"},  // no zero unit at all
      {{'a', 0, 'b'}, u"a"},               // an odd last byte is no unit
      {{}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16le_decode(c.in), c.out);
}

}  // namespace
}  // namespace pelta::rich
