// Which text target is read from an owner's list, and how its bytes become
// the core's UTF-16 text: UTF8_STRING first, then text/plain with a UTF-8
// charset in any letter case, then Latin-1 STRING and TEXT for programs
// that offer nothing newer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/clipboard_formats.h"
#include "x11/x11_session.h"

namespace pelta::testing {
namespace {

using platform::Encoding;
using Bytes = std::vector<std::uint8_t>;

TEST(TextTargetsTest, TheBestOfferedTextTargetIsChosen) {
  struct Case {
    std::set<std::string> offered;
    std::string chosen;  // "" when none supplies text
    Encoding encoding;
  };
  const Case cases[] = {
      {{"STRING", "UTF8_STRING", "TEXT"}, "UTF8_STRING", Encoding::kText},
      {{"STRING", "text/plain;charset=UTF-8"}, "text/plain;charset=UTF-8", Encoding::kText},
      {{"TEXT", "text/plain; charset=Utf-8"}, "text/plain; charset=Utf-8", Encoding::kText},
      {{"TEXT", "STRING"}, "STRING", Encoding::kLatin1Text},
      {{"TEXT", "text/plain"}, "TEXT", Encoding::kLatin1Text},
      {{"text/plain;charset=iso-8859-1", "text/html"}, "", Encoding::kRaw},
      {{}, "", Encoding::kRaw},
  };
  for (const Case& c : cases) {
    const auto forms = platform::offered_forms(platform::kUnicodeTextName, c.offered);
    const std::string label = c.chosen.empty() ? "(none)" : c.chosen;
    if (c.chosen.empty()) {
      EXPECT_TRUE(forms.empty()) << label;
      continue;
    }
    ASSERT_FALSE(forms.empty()) << label;
    EXPECT_EQ(forms.front().target, c.chosen);
    EXPECT_EQ(forms.front().encoding, c.encoding) << label;
  }
}

TEST(TextTargetsTest, Latin1BytesBecomeTheirCodePoints) {
  Bytes latin1 = {'c', 'a', 'f', 0xE9, ' '};
  std::u16string expected = u"caf\u00e9 ";
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    latin1.push_back(static_cast<std::uint8_t>(b));
    expected.push_back(static_cast<char16_t>(b));
  }
  EXPECT_EQ(platform::to_core(Encoding::kLatin1Text, latin1), core_text(expected));
}

// The same choices against real owners: what the core reads.
TEST(TextTargetsTest, OldProgramsTextIsReadFromTheirOwners) {
  ASSERT_TRUE(x_session().ok()) << x_session().error();
  X11Rig rig;
  ASSERT_TRUE(rig.ok());
  auto& clipboard = rig.ports().clipboard();
  struct Case {
    std::vector<std::string> targets;
    std::u16string text;
  };
  const Case cases[] = {
      {{"STRING=caf\xE9 \xFF", "TEXT=other"}, u"caf\u00e9 \u00ff"},
      {{"TEXT=na\xEFve"}, u"na\u00efve"},
      {{"text/plain;charset=UTF-8=gr\xC3\xBC\xC3\x9F", "STRING=gr\xFC\xDF?"}, u"gr\u00fc\u00df"},
      {{"UTF8_STRING=\xE2\x82\xAC", "STRING=E"}, u"\u20ac"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.Copy(c.targets)) << c.targets.front();
    EXPECT_TRUE(clipboard.is_format_available(platform::kFormatUnicodeText)) << c.targets.front();
    ASSERT_TRUE(clipboard.open(0x5E00));
    EXPECT_EQ(clipboard.read(platform::kFormatUnicodeText, 1024).bytes, core_text(c.text))
        << c.targets.front();
    clipboard.close();
  }
}

}  // namespace
}  // namespace pelta::testing
