// Tests of the paste command on the fake desktop with a real database: the
// formats written for each kind of item, placeholders and transforms, copy
// mode, the copiedOnly outcomes and the errors.
#include "paste/paste_command.h"

#include <gtest/gtest.h>

#include "capture/capture_store.h"
#include "capture/listener.h"
#include "clipboard/clipboard_access.h"
#include "db/snippets.h"
#include "paste/keystrokes.h"
#include "paste/paste_content.h"
#include "popup/popup.h"
#include "rich/png_codec.h"
#include "state/events.h"
#include "state/settings_store.h"
#include "support/fake_core.h"

namespace pelta::paste {
namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class PasteCommandTest : public ::testing::Test {
 protected:
  std::int64_t AddText(const std::string& text, capture::RichForms forms = {}) {
    EXPECT_TRUE(capture::capture_text(core_.ctx(), text, forms, std::nullopt).ok());
    return core_.Count("SELECT MAX(id) FROM entries");
  }
  std::int64_t AddSnippet(const std::string& content) {
    std::lock_guard lock(core_.state().db_mutex);
    auto snippet = db::create_snippet(core_.database(), "s", content, 1);
    EXPECT_TRUE(snippet.ok());
    return snippet->id;
  }
  Result<PasteOutcome> Paste(ItemKind kind, std::int64_t id, PasteMode mode = PasteMode::kPaste,
                             std::optional<transform::Transform> t = std::nullopt) {
    auto outcome = run_paste(core_.ctx(), PasteRequest{kind, id, mode, t});
    fakes().shell.RunUiTasks();  // the window calls the paste made
    return outcome;
  }
  std::vector<platform::FormatId> Formats() {
    std::vector<platform::FormatId> out;
    for (const auto& [format, data] : core_.fakes().clipboard.contents()) out.push_back(format);
    return out;
  }
  platform::FormatId Id(std::string_view name) { return core_.fakes().clipboard.Format(name); }
  platform::FakePlatform& fakes() { return core_.fakes(); }
  // A window with WM_CLASS `instance` / `class_name` in front, taken as the
  // popup's target.
  platform::WindowId OpenClassedWindow(const std::string& instance, const std::string& class_name) {
    platform::FakeWindowSpec spec;
    spec.pid = 300;
    spec.title = "shell";
    spec.instance_name = instance;
    spec.class_name = class_name;
    fakes().desktop.AddProcess(300, "/usr/bin/" + instance);
    const auto window = fakes().desktop.AddWindow(spec);
    fakes().desktop.SetForeground(window);
    app::show_popup(core_.ctx(), true);
    fakes().shell.RunUiTasks();
    return window;
  }

  testing::FakeCore core_;
  platform::WindowId editor_ = core_.OpenApp(100, "/usr/bin/gedit", "notes");
  void SetUp() override {
    app::show_popup(core_.ctx(), true);
    fakes().shell.RunUiTasks();
  }
};

TEST_F(PasteCommandTest, AnEntryWithHtmlAndRtfWritesThreeFormatsInOrder) {
  const auto id = AddText("bold", {bytes("<b>bold</b>"), bytes("{\\rtf1 bold}"), std::nullopt});
  auto pasted = Paste(ItemKind::kEntry, id);
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(to_json(*pasted).dump(), R"({"status":"pasted","targetApp":"gedit"})");
  EXPECT_EQ(Formats(),
            (std::vector<platform::FormatId>{platform::kFormatUnicodeText, Id(capture::kFormatHtml),
                                             Id(capture::kFormatRtf)}));
  const auto contents = fakes().clipboard.contents();
  EXPECT_EQ(contents[0].second, platform::FakeUtf16Text("bold"));
  EXPECT_EQ(contents[1].second, bytes(std::string_view("<b>bold</b>\0", 12)));
  EXPECT_EQ(fakes().clipboard.owner(), platform::FakeListenerHost::kListenerWindow);
  EXPECT_EQ(core_.state().own_clipboard_seq.load(), fakes().clipboard.sequence_number());

  auto plain = Paste(ItemKind::kEntry, id, PasteMode::kPaste, transform::Transform::kPlain);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(Formats(), std::vector<platform::FormatId>{platform::kFormatUnicodeText});
}

// The target's process, class and name come from one question to the
// desktop (on sway each is a round trip through the compositor), whether
// the keys go out, the focus fails, or the terminal has no paste key.
TEST_F(PasteCommandTest, APasteAsksTheDesktopAboutItsTargetOnce) {
  const auto id = AddText("once");
  struct Case {
    const char* instance;
    bool refuse_focus;
    PasteOutcome::Status status;
  };
  const Case cases[] = {
      {"gedit", false, PasteOutcome::Status::kPasted},
      {"gedit", true, PasteOutcome::Status::kCopiedOnly},
      {"xterm", false, PasteOutcome::Status::kCopiedOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    OpenClassedWindow(c.instance, c.instance);
    fakes().desktop.RefuseForeground(c.refuse_focus);
    const std::size_t before = fakes().desktop.window_facts_calls();
    auto pasted = Paste(ItemKind::kEntry, id);
    ASSERT_TRUE(pasted.ok()) << pasted.message();
    EXPECT_EQ(pasted->status, c.status);
    EXPECT_EQ(pasted->target_app, c.instance);
    EXPECT_EQ(fakes().desktop.window_facts_calls() - before, 1u);
  }
}

TEST_F(PasteCommandTest, TheProgramsOwnPasteIsNotCapturedAgain) {
  const auto id = AddText("again");
  fakes().clock.Advance(std::chrono::milliseconds(50));
  ASSERT_TRUE(Paste(ItemKind::kEntry, id).ok());
  const auto used = core_.Count("SELECT last_used_at FROM entries");
  fakes().clock.Advance(std::chrono::milliseconds(50));
  capture::handle_listener_event(core_.ctx(), platform::FakeListenerHost::kListenerWindow,
                                 capture::ListenerEvent::kClipboardChanged);
  EXPECT_EQ(core_.Count("SELECT last_used_at FROM entries"), used);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1);
}

TEST_F(PasteCommandTest, ImagesWritePngThenBitmapAndRefuseTransforms) {
  rich::Image image{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 128}};
  auto png = rich::encode_png(image);
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(
      capture::capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, png.value(), {}).ok());
  const auto id = core_.Count("SELECT id FROM entries");

  fakes().clipboard.SetText(editor_, "before");
  auto refused = Paste(ItemKind::kEntry, id, PasteMode::kPaste, transform::Transform::kPlain);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Paste as… works on text, not images.");
  EXPECT_EQ(fakes().clipboard.Text(), "before") << "the clipboard is untouched";

  ASSERT_TRUE(Paste(ItemKind::kEntry, id, PasteMode::kCopy).ok());
  const auto contents = fakes().clipboard.contents();
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0], (platform::FormatBytes{Id(capture::kFormatPng), png.value()}));
  EXPECT_EQ(contents[1].first, platform::kFormatDib);
  EXPECT_EQ(contents[1].second.size(), 56u);
  EXPECT_EQ(Bytes(contents[1].second.begin() + 40, contents[1].second.begin() + 44),
            (Bytes{9, 8, 7, 255}))
      << "bottom-left pixel first, blue green red alpha";

  {
    std::lock_guard lock(core_.state().db_mutex);
    ASSERT_TRUE(core_.database().exec("DELETE FROM entry_data WHERE format = 'png'").ok());
  }
  EXPECT_EQ(Paste(ItemKind::kEntry, id).message(), "That item no longer exists.");
}

TEST_F(PasteCommandTest, ADamagedStoredImageIsReported) {
  {
    std::lock_guard lock(core_.state().db_mutex);
    ASSERT_TRUE(core_.database()
                    .exec("INSERT INTO entries(id, content, hash, char_count, line_count, "
                          "created_at, last_used_at, kind) VALUES (7, 'Image 1 × 1', 'img:x', 0, "
                          "1, 1, 1, 'image'); INSERT INTO entry_data VALUES (7, 'png', x'00');")
                    .ok());
  }
  auto failed = Paste(ItemKind::kEntry, 7);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "Couldn't read the saved image: damaged image data");
}

TEST_F(PasteCommandTest, SnippetCursorMovesTheCaret) {
  const auto id = AddSnippet("hi {cursor}world");
  auto pasted = Paste(ItemKind::kSnippet, id);
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(fakes().clipboard.Text(), "hi world");
  const auto batches = fakes().keyboard.sent_batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].size(), 10u) << "five Left presses";
  EXPECT_EQ(batches[1][0].key, platform::kVkLeft);
  EXPECT_EQ(core_.Count("SELECT last_used_at IS NOT NULL FROM snippets"), 1);

  fakes().keyboard.ClearSentBatches();
  ASSERT_TRUE(Paste(ItemKind::kSnippet, id, PasteMode::kPaste, transform::Transform::kUpper).ok());
  EXPECT_EQ(fakes().clipboard.Text(), "HI WORLD");
  EXPECT_EQ(fakes().keyboard.sent_batches().size(), 1u) << "no caret steps after a transform";
}

TEST_F(PasteCommandTest, SnippetCursorLandsAtTheMarkerInAFieldThatFetchesLate) {
  fakes().keyboard.AttachTextField(fakes().clipboard);
  auto pasted = Paste(ItemKind::kSnippet, AddSnippet("ab {cursor}cdefg"));
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(fakes().keyboard.field_text(), "ab cdefg");
  EXPECT_EQ(fakes().keyboard.field_caret(), 3u);
}

TEST_F(PasteCommandTest, TerminalsGetTheirOwnPasteKey) {
  const auto id = AddText("ls -l");
  struct Case {
    const char* instance;
    const char* class_name;
    std::vector<std::string> user_terminals;
    platform::FakeKeyboard::FieldKind field;
    const char* status;
    std::string typed;  // what the window's field holds afterwards
  };
  using Kind = platform::FakeKeyboard::FieldKind;
  const Case cases[] = {
      {"xfce4-terminal", "Xfce4-terminal", {}, Kind::kTerminal, "pasted", "ls -l"},
      {"gnome-terminal-server", "Gnome-terminal", {}, Kind::kTerminal, "pasted", "ls -l"},
      {"myterm", "MyTerm", {"MyTerm "}, Kind::kTerminal, "pasted", "ls -l"},
      {"gedit", "Gedit", {}, Kind::kEditor, "pasted", "ls -l"},
      // An unlisted terminal gets Ctrl+V, which it reads as a control key.
      {"rareterm", "RareTerm", {}, Kind::kTerminal, "pasted", "\x16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    db::Settings settings = core_.state().settings_snapshot();
    settings.terminal_apps = c.user_terminals;
    ASSERT_TRUE(app::save_settings(core_.state(), settings).ok());
    OpenClassedWindow(c.instance, c.class_name);
    fakes().keyboard.AttachTextField(fakes().clipboard, c.field);
    auto pasted = Paste(ItemKind::kEntry, id);
    ASSERT_TRUE(pasted.ok()) << pasted.message();
    EXPECT_EQ(to_json(*pasted)["status"], c.status);
    fakes().clock.Advance(std::chrono::milliseconds(1));  // the target's turn
    EXPECT_EQ(fakes().keyboard.field_text(), c.typed);
  }
}

TEST_F(PasteCommandTest, AFailedPasteIntoATerminalNamesItsKeys) {
  const auto id = AddText("pwd");
  OpenClassedWindow("kitty", "kitty");
  fakes().desktop.RefuseForeground(true);
  auto pasted = Paste(ItemKind::kEntry, id);
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(to_json(*pasted)["reason"], kFocusFailedReason);
  EXPECT_EQ(to_json(*pasted)["pasteKeys"], "Ctrl+Shift+V");
}

TEST_F(PasteCommandTest, XtermAndUrxvtKeepTheItemCopiedAndSayHowToPaste) {
  const auto id = AddText("make");
  for (const auto& [instance, class_name] :
       std::vector<std::pair<std::string, std::string>>{{"xterm", "XTerm"}, {"urxvt", "URxvt"}}) {
    OpenClassedWindow(instance, class_name);
    fakes().keyboard.ClearSentBatches();
    auto pasted = Paste(ItemKind::kEntry, id);
    ASSERT_TRUE(pasted.ok()) << pasted.message();
    EXPECT_EQ(*pasted, (PasteOutcome{PasteOutcome::Status::kCopiedOnly, kNoPasteKeyReason, instance,
                                     PasteKey::kNone}));
    EXPECT_EQ(to_json(*pasted)["pasteKeys"], nullptr) << "the banner offers no key";
    EXPECT_EQ(fakes().clipboard.Text(), "make");
    EXPECT_TRUE(fakes().keyboard.sent_batches().empty()) << "no keys the terminal misreads";
  }
}

TEST_F(PasteCommandTest, ASecretGoesBackMarkedPrivate) {
  const auto secret = AddText("AKIAIOSFODNN7EXAMPLE");
  ASSERT_EQ(core_.Count("SELECT COUNT(*) FROM entries WHERE secret_kind IS NOT NULL"), 1);
  const auto note = AddText("an ordinary note");
  const platform::FormatId marker = Id(capture::kFormatExcludeFromMonitor);

  ASSERT_TRUE(Paste(ItemKind::kEntry, secret).ok());
  EXPECT_EQ(Formats(), (std::vector<platform::FormatId>{platform::kFormatUnicodeText, marker}));
  ASSERT_TRUE(Paste(ItemKind::kEntry, secret, PasteMode::kCopy, transform::Transform::kLower).ok());
  EXPECT_EQ(Formats(), (std::vector<platform::FormatId>{platform::kFormatUnicodeText, marker}))
      << "a transformed secret is still one";
  ASSERT_TRUE(Paste(ItemKind::kEntry, note).ok());
  EXPECT_EQ(Formats(), std::vector<platform::FormatId>{platform::kFormatUnicodeText});
}

TEST_F(PasteCommandTest, EntriesAreNeverExpandedAndEmptyResultsRefused) {
  ASSERT_TRUE(Paste(ItemKind::kEntry, AddText("{date}"), PasteMode::kCopy).ok());
  EXPECT_EQ(fakes().clipboard.Text(), "{date}");

  const auto spaces = AddText("   ");
  fakes().clipboard.SetText(editor_, "before");
  EXPECT_EQ(
      Paste(ItemKind::kEntry, spaces, PasteMode::kPaste, transform::Transform::kTrim).message(),
      "Nothing is left to paste after that change.");
  EXPECT_EQ(fakes().clipboard.Text(), "before");
  ASSERT_TRUE(Paste(ItemKind::kEntry, spaces, PasteMode::kCopy).ok());
  EXPECT_EQ(fakes().clipboard.Text(), "   ");
}

TEST_F(PasteCommandTest, CopyModeHidesThePopupAndChecksNoTarget) {
  {
    std::lock_guard lock(core_.state().popup_target_mutex);
    core_.state().popup_target = {};
  }
  auto copied = Paste(ItemKind::kEntry, AddText("c"), PasteMode::kCopy);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(to_json(*copied).dump(), R"({"status":"copied"})");
  EXPECT_FALSE(fakes().shell.window_visible(platform::kPopupLabel));
  EXPECT_TRUE(fakes().keyboard.sent_batches().empty());
}

TEST_F(PasteCommandTest, CopiedOnlyOutcomes) {
  const auto id = AddText("item");
  {
    std::lock_guard lock(core_.state().popup_target_mutex);
    core_.state().popup_target = {};
  }
  fakes().shell.ClearEvents();
  auto no_target = Paste(ItemKind::kEntry, id);
  ASSERT_TRUE(no_target.ok());
  EXPECT_EQ(
      to_json(*no_target).dump(),
      R"({"status":"copiedOnly","reason":"No app window was active when Pelta opened.","targetApp":null,"pasteKeys":"Ctrl+V"})");
  EXPECT_EQ(fakes().clipboard.Text(), "item");
  EXPECT_EQ(fakes().shell.event_count(app::kHistoryChanged), 1);
  EXPECT_TRUE(fakes().shell.window_visible(platform::kPopupLabel)) << "the popup stays";

  // A delivery failure after the popup was hidden brings it back.
  {
    std::lock_guard lock(core_.state().popup_target_mutex);
    core_.state().popup_target = {true, editor_};
  }
  fakes().desktop.RefuseForeground(true);
  const int shows = fakes().shell.window(platform::kPopupLabel).show_count;
  auto unfocused = Paste(ItemKind::kEntry, id);
  ASSERT_TRUE(unfocused.ok());
  EXPECT_EQ(*unfocused,
            (PasteOutcome{PasteOutcome::Status::kCopiedOnly, kFocusFailedReason, "gedit"}));
  EXPECT_EQ(fakes().shell.window(platform::kPopupLabel).show_count, shows + 1);
  {
    std::lock_guard lock(core_.state().popup_target_mutex);
    EXPECT_EQ(core_.state().popup_target.window, editor_) << "the target is kept";
  }
}

TEST_F(PasteCommandTest, Errors) {
  fakes().clipboard.SetText(editor_, "before");
  EXPECT_EQ(Paste(ItemKind::kEntry, 12345).message(), "That item no longer exists.");
  EXPECT_EQ(Paste(ItemKind::kSnippet, 12345).message(), "That item no longer exists.");

  const auto id = AddText("x");
  fakes().clipboard.HoldOpenByOtherApp(std::chrono::seconds(1));
  EXPECT_EQ(Paste(ItemKind::kEntry, id).message(),
            "Couldn't copy: the clipboard is in use by another application");
  fakes().clock.Advance(std::chrono::seconds(1));

  core_.state().monitor_hwnd = 0;
  EXPECT_EQ(Paste(ItemKind::kEntry, id).message(), "The clipboard monitor isn't running.");
  EXPECT_EQ(fakes().clipboard.Text(), "before");
}

TEST_F(PasteCommandTest, ExpansionPastTheTextLimitIsRefusedWithASentence) {
  std::string markers;
  for (int i = 0; i < 100; ++i) markers += "{clipboard}";
  const auto id = AddSnippet(markers);
  const std::string source(1 << 20, 'c');
  fakes().clipboard.SetText(editor_, source);
  EXPECT_EQ(Paste(ItemKind::kSnippet, id).message(),
            "Snippet text is too large once its placeholders are filled in.");
  EXPECT_EQ(fakes().clipboard.Text(), source);
  EXPECT_EQ(core_.Count("SELECT last_used_at IS NULL FROM snippets"), 1);
}

TEST_F(PasteCommandTest, FormatsThatFailedToRegisterAreLeftOut) {
  // Registration is looked up at paste time; a name the desktop refused has
  // id 0 and is skipped, the rest of the paste goes on.
  fakes().clipboard.FailRegistration(std::string(capture::kFormatHtml));
  fakes().clipboard.FailRegistration(std::string(capture::kFormatPng));
  const auto id = AddText("bold", {bytes("<b>bold</b>"), bytes("{\\rtf1 bold}"), std::nullopt});
  auto pasted = Paste(ItemKind::kEntry, id);
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(Formats(), (std::vector<platform::FormatId>{platform::kFormatUnicodeText,
                                                        Id(capture::kFormatRtf)}));

  auto png = rich::encode_png(rich::Image{1, 1, {1, 2, 3, 255}});
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(
      capture::capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, png.value(), {}).ok());
  const auto image = core_.Count("SELECT id FROM entries WHERE kind = 'image'");
  ASSERT_TRUE(Paste(ItemKind::kEntry, image, PasteMode::kCopy).ok());
  EXPECT_EQ(Formats(), std::vector<platform::FormatId>{platform::kFormatDib});
}

}  // namespace
}  // namespace pelta::paste
