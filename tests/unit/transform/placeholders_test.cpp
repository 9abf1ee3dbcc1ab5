// Tests of placeholder expansion and of the "{clipboard}" read.
#include "transform/placeholders.h"

#include <gtest/gtest.h>

#include <deque>

#include "clipboard/clipboard_access.h"
#include "rich/unicode_text.h"
#include "transform/clipboard_text.h"

namespace pelta::transform {
namespace {

// Year, month, day, hour, minute and weekday, where 0 is Sunday and 4 Thursday. The one-digit
// values show that dates and times are padded: 2024-03-07 and 09:05.
constexpr LocalStamp kThursday{2024, 3, 7, 9, 5, 4};

std::string no_clipboard() {
  ADD_FAILURE() << "clipboard read without {clipboard}";
  return {};
}

TEST(ExpandPlaceholders, Examples) {
  struct Case {
    std::string in;
    std::string out;
    // Steps from the end of the result back to the first {cursor}, 0 without one. A CR LF pair and
    // an emoji are one step each: a, CR LF, b give 3. Text from later markers counts in its
    // expanded form, so a cursor before {date} gives 10.
    std::uint64_t caret;
  } cases[] = {
      {"{date}", "2024-03-07", 0},
      {"{time}", "09:05", 0},
      {"{datetime}", "2024-03-07 09:05", 0},
      {"{weekday}", "Thursday", 0},
      {"{DATE} { date } {name}", "{DATE} { date } {name}", 0},
      {"{", "{", 0},
      {"a}b", "a}b", 0},
      {"{{date}", "{2024-03-07", 0},
      {"{{{time}}}", "{{09:05}}", 0},
      {"x{date", "x{date", 0},
      {"{cursor}a\r\nb", "a\r\nb", 3},
      {"ab{cursor}", "ab", 0},
      {"a{cursor}b{cursor}cd", "abcd", 3},
      {"{cursor}\u00e9\U0001F600\n", "\u00e9\U0001F600\n", 3},
      {"{cursor}{date}", "2024-03-07", 10},
      {"no markers", "no markers", 0},
  };
  for (const Case& c : cases) {
    // Names match exactly, so {DATE} and { date } stay as typed. With several opening braces the
    // last one before the closing brace starts the marker: {{date} keeps its first brace.
    Expansion e = expand_placeholders(c.in, kThursday, no_clipboard);
    EXPECT_EQ(e.text, c.out) << c.in;
    EXPECT_EQ(e.caret_steps, c.caret) << c.in;
  }
}

TEST(ExpandPlaceholders, StampFormatting) {
  // Year 987 is padded to four digits. Weekday 9 is outside 0 to 6 and gives an empty string.
  LocalStamp stamp{987, 12, 31, 23, 59, 9};
  Expansion e = expand_placeholders("{date}|{time}|{weekday}|", stamp, no_clipboard);
  EXPECT_EQ(e.text, "0987-12-31|23:59||");
  stamp.weekday = 0;
  EXPECT_EQ(expand_placeholders("{weekday}", stamp, no_clipboard).text, "Sunday");
}

TEST(ExpandPlaceholders, ClipboardIsReadOnceAndNeverRescanned) {
  int reads = 0;
  auto reader = [&] {
    ++reads;
    // Itself a marker: a second pass over the result would turn it into a date.
    return std::string("{date}");
  };
  Expansion e = expand_placeholders("[{clipboard}|{clipboard}]", kThursday, reader);
  EXPECT_EQ(e.text, "[{date}|{date}]");
  EXPECT_EQ(reads, 1);
}

TEST(ExpandPlaceholders, LongBraceRunsStayLinear) {
  // Each "{" would otherwise search the rest of the text for "}".
  std::string text(kMaxExpandedUnits - 1, '{');
  // The text is now exactly kMaxExpandedUnits long, so it is not refused for size, and it comes
  // back unchanged as {} is no marker.
  text += "}";
  Expansion e = expand_placeholders(text, kThursday, no_clipboard);
  EXPECT_EQ(e.text, text);
}

TEST(ExpandPlaceholders, StopsAtTheCaptureTextLimit) {
  const std::string mib(1 << 20, 'x');
  const std::string emoji = "\U0001F600";  // two units
  // The limit is in UTF-16 units of the result. {date} adds 10, so a clipboard of limit - 10 fits
  // and limit - 9 is one over. An emoji is two units but four bytes, so limit / 2 of them fit even
  // at twice the limit in bytes. {cursor} adds nothing, an unmatched brace adds one.
  const struct {
    std::string text;
    std::string clipboard;
    bool too_large;
  } cases[] = {
      {"{clipboard}", mib, false},  // exactly the limit
      {"{clipboard}!", mib, true},
      {"{clipboard}{cursor}", mib, false},
      {"{clipboard}{", mib, true},
      {"{date}{clipboard}", std::string(kMaxExpandedUnits - 10, 'x'), false},
      {"{date}{clipboard}", std::string(kMaxExpandedUnits - 9, 'x'), true},
      {"{clipboard}",
       [&] {
         std::string text;
         for (std::size_t i = 0; i < kMaxExpandedUnits / 2; ++i) text += emoji;
         return text;
       }(),
       false},
      {"{clipboard}a{clipboard}", std::string(kMaxExpandedUnits / 2, 'x'), true},
      {[] {
         std::string text;
         for (int i = 0; i < 100; ++i) text += "{clipboard}";
         return text;
       }(),
       mib, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    int reads = 0;
    Expansion e = expand_placeholders(c.text, kThursday, [&] {
      ++reads;
      return c.clipboard;
    });
    // One read even with a hundred markers.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(e.too_large, c.too_large);
    if (c.too_large) {
      // Too large gives no text at all, not a shortened one.
      EXPECT_TRUE(e.text.empty());
    } else {
      EXPECT_LE(rich::count_utf16_units(e.text), kMaxExpandedUnits);
    }
  }
}

TEST(NeedsExpansion, FindsAnyMarker) {
  for (const char* text :
       {"{date}", "x{time}", "{datetime}", "{weekday}", "{clipboard}", "a{cursor}"}) {
    EXPECT_TRUE(needs_expansion(text)) << text;
  }
  for (const char* text : {"", "{Date}", "{name}", "{ cursor }", "date"}) {
    EXPECT_FALSE(needs_expansion(text)) << text;
  }
}

// A clipboard that stays busy for a number of open attempts and offers a
// fixed set of formats.
class ScriptedClipboard final : public platform::Clipboard {
 public:
  int busy_attempts = 0;
  int opens = 0;
  int closes = 0;
  bool has_text = true;
  std::vector<std::uint8_t> text_bytes;

  std::uint32_t sequence_number() override { return 1; }
  platform::WindowId owner() override { return platform::kNoWindow; }
  platform::FormatId register_format(std::string_view) override { return 0xC000; }
  bool is_format_available(platform::FormatId f) override {
    return has_text && f == platform::kFormatUnicodeText;
  }
  bool open(platform::WindowId owner) override {
    // 77 is the window id the tests pass in; it must reach open() unchanged.
    EXPECT_EQ(owner, 77u);
    ++opens;
    // opens already counts this attempt: with busy_attempts 6, attempts 1 to 6 fail and the 7th
    // succeeds.
    return opens > busy_attempts;
  }
  void close() override { ++closes; }
  Status empty() override { return {}; }
  Status set_data(platform::FormatId, std::span<const std::uint8_t>) override { return {}; }
  platform::FormatRead read(platform::FormatId format, std::size_t max_bytes) override {
    if (!is_format_available(format)) return platform::FormatRead::Absent();
    if (text_bytes.size() > max_bytes) return platform::FormatRead::TooLarge(text_bytes.size());
    return platform::FormatRead::Data(text_bytes);
  }
};

class RecordingClock final : public platform::Clock {
 public:
  std::vector<long> sleeps_ms;
  std::int64_t now_unix_ms() override { return 0; }
  std::chrono::steady_clock::time_point monotonic() override { return {}; }
  void sleep_for(std::chrono::milliseconds d) override { sleeps_ms.push_back(d.count()); }
};

std::vector<std::uint8_t> utf16le(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(ClipboardText, OpensWithTheSevenAttemptSchedule) {
  ScriptedClipboard clipboard;
  RecordingClock clock;
  clipboard.busy_attempts = 6;
  // The lone surrogate D800 can't be written as UTF-8 and becomes U+FFFD, bytes ef bf bd. The zero
  // unit ends the text, so junk is dropped.
  clipboard.text_bytes = utf16le(std::u16string(u"hi \xD800!") + u'\0' + u"junk");
  EXPECT_EQ(read_clipboard_text_utf8(clipboard, clock, 77), "hi \xef\xbf\xbd!");
  EXPECT_EQ(clipboard.opens, 7);
  EXPECT_EQ(clipboard.closes, 1);
  // Waits lie between attempts, so seven attempts have six, doubling from 5 ms to 160 ms, 315 ms
  // together.
  EXPECT_EQ(clock.sleeps_ms, (std::vector<long>{5, 10, 20, 40, 80, 160}));

  ScriptedClipboard busy;
  RecordingClock clock2;
  busy.busy_attempts = 7;
  busy.text_bytes = utf16le(u"never read");
  EXPECT_EQ(read_clipboard_text_utf8(busy, clock2, 77), "");
  EXPECT_EQ(busy.opens, 7);
  // A failed open must not be followed by a close.
  EXPECT_EQ(busy.closes, 0);
}

TEST(ClipboardText, EmptyWithoutTextOrOverTheLimit) {
  RecordingClock clock;
  ScriptedClipboard image_only;
  image_only.has_text = false;
  Expansion e =
      expand_placeholders("a{clipboard}b", kThursday, clipboard_text_reader(image_only, clock, 77));
  EXPECT_EQ(e.text, "ab");
  EXPECT_EQ(image_only.closes, 1);

  ScriptedClipboard huge;
  // One byte over the limit makes the read report TooLarge, and the result is empty, not cut.
  huge.text_bytes.assign(capture::kMaxTextBlockBytes + 1, 'a');
  EXPECT_EQ(read_clipboard_text_utf8(huge, clock, 77), "");
  EXPECT_EQ(huge.closes, 1);

  // Without a zero unit every whole unit is taken; an odd byte is dropped.
  ScriptedClipboard odd;
  odd.text_bytes = {'o', 0, 'k', 0, 'x'};
  EXPECT_EQ(read_clipboard_text_utf8(odd, clock, 77), "ok");
}

}  // namespace
}  // namespace pelta::transform
