// Tests of the shared clipboard routines: the open schedule, the bounded
// text read and the executable names.
#include "clipboard/clipboard_access.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "processes/process_names.h"

namespace pelta::capture {
namespace {

using std::chrono::milliseconds;

// One run of the retry schedule: how long another application holds the clipboard, whether the
// open then succeeds, and the sleeps expected, in order. A failed open still lists the full
// schedule, since giving up comes after the last try.
struct OpenCase {
  int held_ms;
  bool opens;
  std::vector<int> sleeps_ms;
};

class OpenRetryTest : public ::testing::TestWithParam<OpenCase> {};

// Time is the fake clock's, so the sleeps can be read back exactly. The returned optional is empty
// when the clipboard stayed busy, and the clipboard must then be left closed.
TEST_P(OpenRetryTest, SleepsTheScheduleUntilTheClipboardIsFree) {
  auto fakes = platform::CreateFakePlatform();
  if (GetParam().held_ms > 0) fakes->clipboard.HoldOpenByOtherApp(milliseconds(GetParam().held_ms));
  auto session = open_clipboard_with_retry(fakes->clipboard, fakes->clock, 7);
  EXPECT_EQ(session.has_value(), GetParam().opens);
  std::vector<int> sleeps;
  for (auto s : fakes->clock.sleeps()) sleeps.push_back(static_cast<int>(s.count()));
  EXPECT_EQ(sleeps, GetParam().sleeps_ms);
  EXPECT_EQ(fakes->clipboard.is_open(), GetParam().opens);
  // Destroying the session is what closes the clipboard. After a failed open the optional is
  // already empty and this changes nothing.
  session.reset();
  EXPECT_FALSE(fakes->clipboard.is_open()) << "the session closes the clipboard";
}

// The sleeps double from 5 ms, and 5+10+20+40+80+160 = 315. Held for 12 ms, the tries at 0 and 5
// ms fail and the one at 15 ms succeeds, so the sleeps are 5 and 10. A hold of 315 ms ends just in
// time for the last try; 316 ms is too long, and no sleep follows that try.
INSTANTIATE_TEST_SUITE_P(Schedule, OpenRetryTest,
                         ::testing::Values(OpenCase{0, true, {}}, OpenCase{12, true, {5, 10}},
                                           OpenCase{155, true, {5, 10, 20, 40, 80}},
                                           OpenCase{315, true, {5, 10, 20, 40, 80, 160}},
                                           OpenCase{316, false, {5, 10, 20, 40, 80, 160}},
                                           OpenCase{2000, false, {5, 10, 20, 40, 80, 160}}));

TEST(ClipboardErrorTest, Texts) {
  // The handler's log line for a deferred capture ends with this text, and the listener tests
  // count that line, so a new wording has to be changed there too.
  EXPECT_EQ(ClipboardError::Busy().text(), "the clipboard is in use by another application");
  EXPECT_EQ(ClipboardError::Other("Access is denied.").text(),
            "clipboard error: Access is denied.");
}

// Lays the units out as clipboard bytes, low byte first: u'h' (0x0068) becomes 68 00. `odd_byte`
// adds a trailing half unit that must not reach the text.
std::vector<std::uint8_t> units_bytes(std::u16string units, bool odd_byte = false) {
  std::vector<std::uint8_t> out;
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  if (odd_byte) out.push_back(0x41);
  return out;
}

TEST(ReadClipboardTextTest, UnitsBeforeTheFirstZeroOrAllWholeUnits) {
  struct Case {
    std::vector<std::uint8_t> block;
    TextRead::Kind kind;
    std::u16string text;
    std::size_t units;
  };
  // The last two blocks sit on either side of the size limit: 2,097,155 bytes are 1,048,577 whole
  // units and a spare byte, still read as text; one byte more completes unit 1,048,578 and the
  // block is too large. Its text stays empty while `units` still gives the count.
  const Case cases[] = {
      {units_bytes(u"hi\0", false), TextRead::Kind::kText, u"hi", 2},
      {units_bytes(u"ab\0cd"), TextRead::Kind::kText, u"ab", 2},
      {units_bytes(u"abc"), TextRead::Kind::kText, u"abc", 3},
      {units_bytes(u"abc", true), TextRead::Kind::kText, u"abc", 3},
      {std::vector<std::uint8_t>(2'097'155, 0x41), TextRead::Kind::kText,
       std::u16string(1'048'577, u'\x4141'), 1'048'577},
      {std::vector<std::uint8_t>(2'097'156, 0x41), TextRead::Kind::kTooLarge, u"", 1'048'578},
  };
  for (const Case& c : cases) {
    auto fakes = platform::CreateFakePlatform();
    fakes->clipboard.SetContents(0, {{platform::kFormatUnicodeText, c.block}});
    auto session = open_clipboard_with_retry(fakes->clipboard, fakes->clock, 7);
    ASSERT_TRUE(session);
    TextRead read = read_clipboard_text(fakes->clipboard);
    EXPECT_EQ(read.kind, c.kind) << c.block.size();
    EXPECT_EQ(read.units, c.units) << c.block.size();
    // Compared inside EXPECT_TRUE, so a mismatch prints the block size and not two texts of over a
    // million units.
    EXPECT_TRUE(read.text == c.text) << c.block.size();
  }
}

TEST(ReadClipboardTextTest, AbsentWithoutText) {
  auto fakes = platform::CreateFakePlatform();
  auto session = open_clipboard_with_retry(fakes->clipboard, fakes->clock, 7);
  ASSERT_TRUE(session);
  EXPECT_EQ(read_clipboard_text(fakes->clipboard).kind, TextRead::Kind::kAbsent);
}

// A format that could not be registered becomes kNoFormat, and the later calls take that value as
// a format that is not there, so callers need no check of their own in between.
TEST(FormatTest, UnregisteredFormatCountsAsAbsent) {
  auto fakes = platform::CreateFakePlatform();
  fakes->clipboard.FailRegistration(std::string(kFormatHtml));
  EXPECT_EQ(registered_format(fakes->clipboard, kFormatHtml), platform::kNoFormat);
  EXPECT_FALSE(format_available(fakes->clipboard, platform::kNoFormat));
  auto session = open_clipboard_with_retry(fakes->clipboard, fakes->clock, 7);
  EXPECT_EQ(read_format_bytes(fakes->clipboard, platform::kNoFormat, 100).kind,
            platform::FormatRead::Kind::kAbsent);
}

TEST(ExeNameTest, LastComponentTrimmedAndLowerCased) {
  // Both kinds of slash separate, whichever comes last, so a path ending in one has an empty name.
  // Trimming and lower-casing also reach beyond ASCII. Two literals are split after their byte
  // escapes because a hex escape would take in the following D as another digit.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Program Files\\KeePass Password Safe 2\\KeePass.exe", "keepass.exe"},
      {"/usr/bin/KeePassXC", "keepassxc"},
      {"  Name.EXE \t", "name.exe"},
      {"C:\\dir/mixed\\Tool.exe", "tool.exe"},
      {"/opt/\xC3\x89"
       "DITEUR.exe",
       "\xC3\xA9"
       "diteur.exe"},
      {"/opt/\xE2\x80\x83wide\xE3\x80\x80", "wide"},
      {"", ""},
      {"/trailing/", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(exe_name_from_path(path), name) << path;
}

TEST(ExcludedAppTest, LinuxExecutablesMatchTheirWindowsStyleEntries) {
  struct Case {
    const char* path;
    const char* entry;
    bool excluded;
  };
  // An entry's final .exe may be missing from the executable's name, but not the other way round:
  // keepassxc.exe covers keepassxc, while keepass does not cover keepass.exe. The rest must match
  // whole, so keepassxc-proxy is another program. A name already ending in .exe gets no second
  // one, hence .exe fails against .exe.exe.
  const Case cases[] = {
      {"/usr/bin/keepassxc", "keepassxc.exe", true},
      {"/usr/bin/keepassxc", "keepassxc", true},
      {"/opt/1Password/1password", "1password.exe", true},
      {"/usr/bin/keepassxc-proxy", "keepassxc.exe", false},
      {"/usr/bin/keepass", "keepassxc.exe", false},
      {"C:\\Program Files\\KeePass\\KeePass.exe", "keepass.exe", true},
      {"C:\\Program Files\\KeePass\\KeePass.exe", "keepass", false},
      {"/usr/bin/tool.exe", "tool.exe", true},
      {"/usr/bin/.exe", ".exe.exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excluded_app_matches(c.entry, exe_name_from_path(c.path)), c.excluded)
        << c.path << " vs " << c.entry;
  }
}

// Entries come normalised from the settings ("….exe" added, lower-cased).
TEST(ExcludedAppTest, SandboxedAppsMatchByApplicationId) {
  struct Case {
    AppIdentity app;
    const char* entry;
    bool excluded;
  };
  const std::string kKeePassXc = "org.keepassxc.KeePassXC";
  // Either the application id or the executable's name is enough to exclude an app, so an unknown
  // path does not hide a sandboxed one. The id counts as a whole: org.keepassxc.exe covers just
  // its beginning and does not match. With neither known, nothing is excluded.
  const Case cases[] = {
      {{"/app/bin/keepassxc", kKeePassXc}, "org.keepassxc.keepassxc.exe", true},
      {{std::nullopt, kKeePassXc}, "org.keepassxc.keepassxc.exe", true},
      {{"/app/bin/keepassxc", kKeePassXc}, "keepassxc.exe", true},
      {{"/app/bin/keepassxc", kKeePassXc}, "org.keepassxc.exe", false},
      {{"/usr/bin/gedit", "org.gnome.gedit"}, "org.keepassxc.keepassxc.exe", false},
      {{std::nullopt, std::nullopt}, "org.keepassxc.keepassxc.exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app_excluded({c.entry}, c.app), c.excluded)
        << c.app.path.value_or("-") << " " << c.app.app_id.value_or("-") << " vs " << c.entry;
  }
  // The id comes before the path here, and with neither the name is an empty string.
  EXPECT_EQ(app_list_name({"/app/bin/keepassxc", kKeePassXc}), "org.keepassxc.keepassxc");
  EXPECT_EQ(app_list_name({"/usr/bin/Gedit", std::nullopt}), "gedit");
  EXPECT_EQ(app_list_name({}), "");
}

TEST(WindowAppNameTest, DropsAFinalExeAndNeedsAPath) {
  auto fakes = platform::CreateFakePlatform();
  const auto notepad = fakes->desktop.AddAppWindow(10, "C:\\Windows\\NotePad.EXE", "Untitled");
  const auto tool = fakes->desktop.AddAppWindow(11, "/usr/bin/exeditor", "x");
  // Process 12 exists but its path cannot be read; its window gives no name, the same answer as
  // for no window at all.
  fakes->desktop.AddProcess(12, std::nullopt);
  platform::FakeWindowSpec hidden;
  hidden.pid = 12;
  const auto unreadable = fakes->desktop.AddWindow(hidden);
  auto& desktop = fakes->desktop;
  EXPECT_EQ(window_app_name(desktop.window_facts(notepad)), "notepad");
  EXPECT_EQ(window_app_name(desktop.window_facts(tool)), "exeditor");
  EXPECT_EQ(window_app_name(desktop.window_facts(unreadable)), std::nullopt);
  EXPECT_EQ(window_app_name(desktop.window_facts(platform::kNoWindow)), std::nullopt);
  // The identity keeps the path as the desktop gave it, case and suffix included.
  EXPECT_EQ(window_identity(desktop.window_facts(notepad)).path, "C:\\Windows\\NotePad.EXE");
}

}  // namespace
}  // namespace pelta::capture
