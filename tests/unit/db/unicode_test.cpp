// Unicode helpers: the claim behind lower_contains' fast path, checked
// against ICU for every code point, and word splitting.
#include "db/unicode.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace pelta::db {
namespace {

TEST(LowerContains, OnlyTwoNonAsciiCharactersLowerCaseToAscii) {
  std::vector<UChar32> produce_ascii;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UChar in[2];
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(in, length, 2, c, error);
    ASSERT_FALSE(error);
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strToLower(out, 8, in, length, "", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (int32_t i = 0; i < written; ++i) {
      if (out[i] < 0x80) {
        produce_ascii.push_back(c);
        break;
      }
    }
  }
  EXPECT_EQ(produce_ascii, (std::vector<UChar32>{0x130, 0x212A}));
  EXPECT_TRUE(lower_contains("xİy", "xi"));
  EXPECT_TRUE(
      lower_contains("\xE2\x84\xAA"
                     "elvin",
                     "ke"));
  EXPECT_TRUE(lower_contains("Über ALLES", "s"));
  EXPECT_FALSE(lower_contains("Über ALLES", "S"));
}

TEST(SplitWords, SplitsAtAnyWhiteSpace) {
  EXPECT_EQ(split_words("  a\tbc\xE3\x80\x80"
                        "d\xC2\xA0"
                        "e \n"),
            (std::vector<std::string_view>{"a", "bc", "d", "e"}));
  EXPECT_TRUE(split_words("\xE2\x80\xA8 ").empty());
  EXPECT_EQ(trim_white_space("\xE2\x80\x83x y\xE2\x80\x83"), "x y");
}

}  // namespace
}  // namespace pelta::db
