// Tests of the CF_HTML extraction: which part of the stored data is the
// HTML to preview, and how the header's numbers are read.
#include "rich/cf_html.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/cf_html_text.h"

namespace pelta::rich {
namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ExtractClipboardHtml, ChoosesDocumentThenFragmentThenFromFirstTag) {
  const std::string doc = "<html><body><b>frag</b></body></html>";
  // Offsets: the header is 105 bytes, the fragment "<b>frag</b>" at 117.
  struct Case {
    const char* name;
    std::string data;
    std::string expected;
  } cases[] = {
      {"document", testing::cf_html_text(105, 105 + doc.size(), 117, 128, doc), doc},
      {"EndHTML past the data: fragment", testing::cf_html_text(105, 9999, 117, 128, doc),
       "<b>frag</b>"},
      {"StartHTML not before EndHTML: fragment", testing::cf_html_text(140, 140, 117, 128, doc),
       "<b>frag</b>"},
      {"nothing usable: from the first <", testing::cf_html_text(0, 0, 0, 9999, doc), doc},
      {"no header", doc, doc},
      {"no tag at all", "Version:1.0\r\n", ""},
      {"leading +, spaces, bad lines skipped",
       "StartHTML: x\nStartHTML:\t+0000000068 \r\nEndHTML:0000000077\nEndHTMLX:1\n<p>ab</p><i>",
       "<p>ab</p>"},
      {"key must be followed by a colon", "StartHTMLX:0\nEndHTML:3\n<a>", "<a>"},
      {"number over 64 bits", "StartHTML:0\nEndHTML:99999999999999999999999\n<a>", "<a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_clipboard_html(bytes(c.data)), c.expected) << c.name;
  }
}

TEST(ExtractClipboardHtml, ReplacesInvalidUtf8) {
  std::string data = "<p>caf\xe9 \xf0\x9f\x98\x80</p>";
  EXPECT_EQ(extract_clipboard_html(bytes(data)), "<p>caf\xef\xbf\xbd \xf0\x9f\x98\x80</p>");
  // Invalid bytes in the header do not hide a valid value after them.
  std::string header = "Bad:\xff\xfe\r\nStartFragment:45\r\nEndFragment:48\r\n<a><b>";
  EXPECT_EQ(extract_clipboard_html(bytes(header)), "<b>");
}

TEST(CfHtmlHeaderValue, FirstParsableLineWins) {
  EXPECT_EQ(cf_html_header_value("A:1\nA:2", "A"), 1u);
  EXPECT_EQ(cf_html_header_value("A:x\nA:2", "A"), 2u);
  EXPECT_EQ(cf_html_header_value("A:\u3000 7 \r", "A"), 7u);
  EXPECT_FALSE(cf_html_header_value("A:-1\nA:", "A").has_value());
  EXPECT_FALSE(cf_html_header_value(" A:1", "A").has_value());
}

}  // namespace
}  // namespace pelta::rich
