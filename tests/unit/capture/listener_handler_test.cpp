// Tests of the capture handler on the fake desktop with a real database:
// what is recorded, what is skipped and why, deferral, dropped snapshots
// and the listener's health flag. The handler is called directly, as the
// listener thread would.
#include <gtest/gtest.h>

#include "capture/listener.h"
#include "clipboard/clipboard_access.h"
#include "rich/dib_encode.h"
#include "rich/png_codec.h"
#include "state/events.h"
#include "support/fake_core.h"

namespace pelta::capture {
namespace {

using platform::FakeListenerHost;
using Bytes = std::vector<std::uint8_t>;

// Holds one fake desktop with its database and an editor to copy from. Tests that need other
// settings, or a fresh state for each case, build a FakeCore of their own and leave this one
// alone.
class ListenerHandlerTest : public ::testing::Test {
 protected:
  // Delivers one change notification. True means the capture was deferred and must be tried again
  // later; false means the change is done with, whether it was stored, skipped or dropped, so
  // tests check the rows as well.
  bool Changed() {
    return handle_listener_event(core_.ctx(), FakeListenerHost::kListenerWindow,
                                 ListenerEvent::kClipboardChanged);
  }
  platform::FakeClipboard& clipboard() { return core_.fakes().clipboard; }
  int history_events() { return core_.fakes().shell.event_count(app::kHistoryChanged); }
  std::int64_t rows() { return core_.Count("SELECT COUNT(*) FROM entries"); }

  testing::FakeCore core_;
  // Must stay below core_: members are initialised in order of declaration, and this one opens its
  // window on core_'s desktop. It is also the window in front until a test changes that, so copies
  // without an owner are put down to it.
  platform::WindowId editor_ = core_.OpenApp(100, "/usr/bin/gedit", "notes.txt");
};

TEST_F(ListenerHandlerTest, ACopyIsCapturedOnceWithItsSource) {
  clipboard().SetText(editor_, "hello world");
  EXPECT_FALSE(Changed());
  EXPECT_FALSE(Changed()) << "a repeated notification is ignored";
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"hello world"});
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries"), "/usr/bin/gedit");
  EXPECT_EQ(history_events(), 1);
  // The sequence number of the handled change is kept, which is how the second notification above
  // is known to be a repeat. A deferred capture leaves the number alone so that its retry is not
  // mistaken for one.
  EXPECT_EQ(core_.state().last_clipboard_seq.load(), clipboard().sequence_number());
}

// Copying a stored text again moves its row up instead of adding another: three copies leave two
// rows, but the move is announced too, so there are three events.
TEST_F(ListenerHandlerTest, TheSameTextAgainMovesToTheTop) {
  clipboard().SetText(editor_, "first");
  Changed();
  // The fake clock is moved by hand; without this step no time would pass between the copies to
  // order them by.
  core_.fakes().clock.Advance(std::chrono::milliseconds(5));
  clipboard().SetText(editor_, "second");
  Changed();
  core_.fakes().clock.Advance(std::chrono::milliseconds(5));
  clipboard().SetText(editor_, "first");
  Changed();
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(history_events(), 3);
}

TEST_F(ListenerHandlerTest, SkippedChangesStoreNothing) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeCore&, platform::WindowId)> arrange;
  };
  // Builds an arrange step that puts ordinary text next to the marker format, so the marker alone
  // can be the reason for the skip. The lambda keeps a view of the format's name, not a copy, so
  // pass a constant that outlives the case.
  auto marker = [](std::string_view format, Bytes value) {
    return [format, value](testing::FakeCore& core, platform::WindowId editor) {
      auto& cb = core.fakes().clipboard;
      cb.SetContents(editor, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("secret")},
                              {cb.Format(format), value}});
    };
  };
  const Case cases[] = {
      {"excluded app",
       [](testing::FakeCore& core, platform::WindowId) {
         const auto keepass =
             core.OpenApp(200, "C:\\Program Files\\KeePass Password Safe 2\\KeePass.exe", "vault");
         core.fakes().clipboard.SetText(keepass, "secret");
       }},
      {"excluded Linux app (the default Windows-style entry)",
       [](testing::FakeCore& core, platform::WindowId) {
         const auto keepassxc = core.OpenApp(201, "/usr/bin/keepassxc", "vault");
         core.fakes().clipboard.SetText(keepassxc, "secret");
       }},
      {"exclude marker", marker(kFormatExcludeFromMonitor, {})},
      {"viewer ignore marker", marker(kFormatViewerIgnore, {1})},
      {"history inclusion 0", marker(kFormatCanIncludeInHistory, {0, 0, 0, 0})},
      {"recording off",
       [](testing::FakeCore& core, platform::WindowId editor) {
         // Set after the core is built and straight on the state's flag; the stored settings are
         // not touched.
         core.state().recording = false;
         core.fakes().clipboard.SetText(editor, "secret");
       }},
      {"own sequence number",
       [](testing::FakeCore& core, platform::WindowId editor) {
         core.fakes().clipboard.SetText(editor, "secret");
         // Read after SetText, because the copy changes the sequence number; taken earlier it
         // would name the previous contents and the copy would be recorded.
         core.state().own_clipboard_seq = core.fakes().clipboard.sequence_number();
       }},
      {"owned by the listener window",
       [](testing::FakeCore& core, platform::WindowId) {
         // The owner is the same window the handler is given as its own, so the copy counts as the
         // program's and not the user's.
         core.fakes().clipboard.SetText(FakeListenerHost::kListenerWindow, "secret");
       }},
  };
  for (const Case& c : cases) {
    // A new core for each case keeps one case's flags, windows and sequence numbers from causing
    // the skip in the next.
    testing::FakeCore core;
    const auto editor = core.OpenApp(100, "/usr/bin/gedit");
    c.arrange(core, editor);
    EXPECT_FALSE(handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                                       ListenerEvent::kClipboardChanged))
        << c.name;
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 0) << c.name;
    EXPECT_EQ(core.fakes().shell.event_count(app::kHistoryChanged), 0) << c.name;
    // Skips happen at different points of the capture, some after the clipboard was opened, and
    // the clipboard must be closed again on whichever path was taken.
    EXPECT_FALSE(core.fakes().clipboard.is_open()) << c.name;
  }
}

TEST_F(ListenerHandlerTest, ASandboxedAppIsExcludedByItsApplicationId) {
  db::Settings settings = testing::recording_settings();
  settings.excluded_apps = {"org.keepassxc.KeePassXC"};
  // Normalising gives the entry the lower-cased form with .exe added that the matching expects:
  // org.keepassxc.keepassxc.exe.
  testing::FakeCore core(db::normalize_settings(settings));
  const auto vault = core.OpenApp(300, "/app/bin/keepassxc", "vault");
  // The id belongs to process 300 alone. Process 301 below runs the same path without an id, and
  // as the entry names the id and not the executable, its copy is kept.
  core.fakes().desktop.SetAppId(300, "org.keepassxc.KeePassXC");
  core.fakes().clipboard.SetText(vault, "secret");
  handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                        ListenerEvent::kClipboardChanged);
  EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 0);
  EXPECT_EQ(core.log_count("capture skipped: the copying app is excluded"), 1);

  // The same binary outside the sandbox is another application.
  const auto local = core.OpenApp(301, "/app/bin/keepassxc", "other");
  core.fakes().clipboard.SetText(local, "kept");
  handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                        ListenerEvent::kClipboardChanged);
  EXPECT_EQ(core.Contents(), std::vector<std::string>{"kept"});
}

TEST_F(ListenerHandlerTest, WaylandAppIdsNameTheSourceAndMatchExcludedApps) {
  // Wayland: the window in front has an app id but no known process, and
  // copies have no owner window.
  db::Settings settings = testing::recording_settings();
  settings.excluded_apps = {"org.keepassxc.KeePassXC"};
  testing::FakeCore core(settings);
  // With this set, the class name of the window in front is taken as its application id, which
  // stands in for the executable path both as recorded source and in the exclusion check.
  core.ctx().platform.session.window_class_is_app_id = true;
  auto& desktop = core.fakes().desktop;
  auto& cb = core.fakes().clipboard;
  struct Case {
    const char* app_id;
    const char* text;
    std::optional<std::string> recorded_source;  // nothing: skipped
  };
  // One core serves the whole list, so the texts differ to let each case look up its own row. They
  // are pasted into the SQL between quotes and must not hold a quote themselves. The last case
  // shows that a recorded id keeps its upper case.
  const Case cases[] = {
      {"org.keepassxc.KeePassXC", "vault secret", std::nullopt},
      {"org.keepassxc.keepassxc", "vault secret 2", std::nullopt},  // case as typed
      {"org.gnome.TextEditor", "notes", "org.gnome.TextEditor"},
  };
  for (const Case& c : cases) {
    platform::FakeWindowSpec spec;  // process id 0
    spec.class_name = c.app_id;
    // The copy below has no owner window, so the window put in front here is what names the
    // source. A new window per case gives each its own id.
    desktop.SetForeground(desktop.AddWindow(spec));
    cb.SetText(platform::kNoWindow, c.text);
    handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                          ListenerEvent::kClipboardChanged);
    // COALESCE turns a missing source into the text 'null', so a row without a source can be told
    // from the expected id.
    const std::string sql =
        std::string("SELECT COALESCE(source_exe, 'null') FROM entries WHERE content = '") + c.text +
        "'";
    if (c.recorded_source) {
      EXPECT_EQ(core.Text(sql), *c.recorded_source) << c.app_id;
    } else {
      EXPECT_EQ(
          core.Count(std::string("SELECT COUNT(*) FROM entries WHERE content = '") + c.text + "'"),
          0)
          << c.app_id;
    }
  }
}

// A desktop that withholds its window list (KWin without its grant): while
// apps are excluded, a copy of unknown source may come from one of them and
// is not recorded (one log line a run); a source that is known still
// decides, and with no app excluded every copy is recorded. A desktop with
// no window list at all records it, as its "Source apps: no" says.
TEST_F(ListenerHandlerTest, AnUnknownSourceIsSkippedWhereExclusionsCannotBeJudged) {
  struct Case {
    const char* name;
    bool window_list_withheld;
    bool apps_excluded;
    bool owner_known;  // the clipboard names an owner window with a process
    bool recorded;
  };
  const Case cases[] = {
      {"window list withheld, apps excluded", true, true, false, false},
      {"window list withheld, nothing excluded", true, false, false, true},
      {"window list withheld, apps excluded, the owner known", true, true, true, true},
      {"no window list withheld, nothing in front, apps excluded", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::Settings settings = testing::recording_settings();
    settings.excluded_apps.clear();
    if (c.apps_excluded) settings.excluded_apps = {"org.keepassxc.KeePassXC"};
    testing::FakeCore core(settings);
    core.ctx().platform.session.window_class_is_app_id = true;
    core.ctx().platform.session.window_list_withheld = c.window_list_withheld;
    const platform::WindowId owner =
        c.owner_known ? core.OpenApp(100, "/usr/bin/gedit", "notes.txt") : platform::kNoWindow;
    // Opening the owner may have put it in front; clearing that leaves the clipboard's owner as
    // the one way to learn the source.
    core.fakes().desktop.SetForeground(platform::kNoWindow);
    // Two copies, so that the log check below tells one line a run from one line a copy: the
    // skipped case must leave no rows and a single line.
    for (const char* text : {"first", "second"}) {
      core.fakes().clipboard.SetText(owner, text);
      handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                            ListenerEvent::kClipboardChanged);
    }
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), c.recorded ? 2 : 0);
    EXPECT_EQ(core.log_count("cannot be checked against the excluded apps"), c.recorded ? 0 : 1);
  }
}

TEST_F(ListenerHandlerTest, HistoryInclusionOtherThanZeroIsCaptured) {
  // Beside the four zero bytes that cause a skip in the test above, these are near misses: a one
  // in the first or the last byte, and a value of two zero bytes, which is too short to count as a
  // zero.
  for (const Bytes& value : {Bytes{1, 0, 0, 0}, Bytes{0, 0}, Bytes{0, 0, 0, 1}}) {
    testing::FakeCore core;
    auto& cb = core.fakes().clipboard;
    cb.SetContents(0, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("fine")},
                       {cb.Format(kFormatCanIncludeInHistory), value}});
    handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                          ListenerEvent::kClipboardChanged);
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 1) << value.size();
  }
}

// The source is looked for in order: the owner window's process, then the window in front, then
// none. A copy without a source is still recorded, with NULL in source_exe.
TEST_F(ListenerHandlerTest, SourceFallsBackToTheForegroundWindowThenToNothing) {
  clipboard().SetText(platform::kNoWindow, "from foreground");
  Changed();
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries"), "/usr/bin/gedit");

  // An owner whose process can't be read, and nothing in front: no source,
  // so no exclusion applies either.
  core_.fakes().desktop.AddProcess(300, std::nullopt);
  platform::FakeWindowSpec spec;
  spec.pid = 300;
  const auto hidden_owner = core_.fakes().desktop.AddWindow(spec);
  // Without this the editor is still in front and could be taken as the source in place of the
  // unreadable owner.
  core_.fakes().desktop.SetForeground(platform::kNoWindow);
  clipboard().SetText(hidden_owner, "no source");
  Changed();
  EXPECT_EQ(core_.Text("SELECT COALESCE(source_exe, 'null') FROM entries WHERE content = 'no "
                       "source'"),
            "null");
}

TEST_F(ListenerHandlerTest, ABusyClipboardDefersTheCapture) {
  clipboard().SetText(editor_, "later");
  // The open gives up after 315 ms of sleeps on the fake clock, short of these 500 ms, so the
  // capture is deferred. The 400 ms added before the retry bring the total to 715, past the end of
  // the hold.
  clipboard().HoldOpenByOtherApp(std::chrono::milliseconds(500));
  EXPECT_TRUE(Changed()) << "retry later";
  // Still 0, so the change counts as unhandled and the retry is not ignored as a repeat.
  EXPECT_EQ(core_.state().last_clipboard_seq.load(), 0u);
  EXPECT_EQ(core_.log_count("capture deferred: the clipboard is in use by another application"), 1);
  EXPECT_EQ(rows(), 0);
  core_.fakes().clock.Advance(std::chrono::milliseconds(400));
  EXPECT_FALSE(Changed()) << "the retry starts again from the first check";
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"later"});
}

// The log line for a missed read deadline. The tests below expect it once for a change, however
// many retries follow.
constexpr const char* kDeferredSlowOwner =
    "capture deferred: the clipboard owner did not hand its data over in time";

// An owner that misses a read deadline (X11) has its copy taken again after
// the retry delay, whichever read it missed.
TEST_F(ListenerHandlerTest, AnOwnerTooSlowToHandItsDataOverIsAskedAgain) {
  struct Case {
    const char* name;
    const char* stalled;  // the format whose read misses its deadline; "" for the text
  };
  // The clipboard offers text, HTML and the history marker in each case, and one read of the named
  // format misses its deadline. An empty name selects the text format, which has a fixed id and is
  // not registered by name.
  for (const Case& c : {Case{"text", ""}, Case{"formatted text", "HTML Format"},
                        Case{"history marker", kFormatCanIncludeInHistory.data()}}) {
    testing::FakeCore core;
    auto& cb = core.fakes().clipboard;
    const platform::FormatId html = cb.Format("HTML Format");
    cb.SetContents(0, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("slow")},
                       {html, Bytes{'<', 'b', '>'}},
                       {cb.Format(kFormatCanIncludeInHistory), Bytes{1, 0, 0, 0}}});
    cb.StallReads(1, *c.stalled ? cb.Format(c.stalled) : platform::kFormatUnicodeText);
    const auto changed = [&] {
      return handle_listener_event(core.ctx(), FakeListenerHost::kListenerWindow,
                                   ListenerEvent::kClipboardChanged);
    };
    EXPECT_TRUE(changed()) << c.name << ": try again later";
    EXPECT_EQ(core.log_count(kDeferredSlowOwner), 1) << c.name;
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 0) << c.name;
    // The clipboard must not stay open during the retry delay, or other applications could not use
    // it meanwhile.
    EXPECT_FALSE(cb.is_open()) << c.name;
    core.fakes().clock.Advance(kCaptureRetryDelay);
    EXPECT_FALSE(changed()) << c.name;
    EXPECT_EQ(core.Contents(), std::vector<std::string>{"slow"}) << c.name;
    // The retry takes the whole copy again, so a stall in one format does not leave a row with its
    // text but without its HTML.
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entry_data WHERE format = 'html'"), 1) << c.name;
  }
}

// One that never answers is given up quietly after kBusyReadAttempts
// captures (one log line for the change, not one a retry), and the next
// copy is recorded.
TEST_F(ListenerHandlerTest, AnOwnerThatNeverHandsItsDataOverIsGivenUp) {
  clipboard().SetText(editor_, "never handed over");
  // More stalls than the test can use up, so in effect the owner never answers; StallReads(0)
  // further down ends that.
  clipboard().StallReads(1000);
  // Starts at 1 and stops short of kBusyReadAttempts: those captures ask for a retry, and the one
  // after the loop is the last allowed, which returns false.
  for (int attempt = 1; attempt < kBusyReadAttempts; ++attempt) {
    EXPECT_TRUE(Changed()) << attempt;
    core_.fakes().clock.Advance(kCaptureRetryDelay);
  }
  EXPECT_FALSE(Changed()) << "given up";
  EXPECT_EQ(core_.log_count(kDeferredSlowOwner), 1);
  EXPECT_EQ(core_.log_count("capture dropped"), 0);
  // Giving up marks the change as handled, unlike a deferral; otherwise this notification would
  // start a new round of attempts on the same dead copy.
  EXPECT_FALSE(Changed()) << "a repeated notification of the dropped change is ignored";
  EXPECT_EQ(rows(), 0);
  clipboard().StallReads(0);
  clipboard().SetText(editor_, "next");
  EXPECT_FALSE(Changed());
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"next"});
}

// A frozen owner (one that answers nothing, not even its format list) is
// given up the same way, and the program's own write is not held up by it.
TEST_F(ListenerHandlerTest, AFrozenOwnerIsGivenUpAndDoesNotBlockAWrite) {
  clipboard().SetText(editor_, "frozen");
  clipboard().FreezeOwner();
  for (int attempt = 1; attempt < kBusyReadAttempts; ++attempt) {
    EXPECT_TRUE(Changed()) << attempt;
    core_.fakes().clock.Advance(kCaptureRetryDelay);
  }
  EXPECT_FALSE(Changed()) << "given up";
  EXPECT_EQ(core_.log_count(kDeferredSlowOwner), 1);
  EXPECT_EQ(rows(), 0);
  // Checked before the write, since a session left open by the abandoned capture would get in its
  // way.
  EXPECT_FALSE(clipboard().is_open());

  ASSERT_TRUE(clipboard().open(FakeListenerHost::kListenerWindow)) << "a write asks nothing";
  // Emptying drops the frozen owner's contents and makes way for the program's own. The order is
  // open, empty, set, close, and none of the steps waits for the previous owner.
  ASSERT_TRUE(clipboard().empty().ok());
  ASSERT_TRUE(
      clipboard().set_data(platform::kFormatUnicodeText, platform::FakeUtf16Text("mine")).ok());
  clipboard().close();
  EXPECT_EQ(clipboard().Text(), "mine");
}

TEST_F(ListenerHandlerTest, AChangeDuringTheReadDropsTheSnapshot) {
  clipboard().SetText(editor_, "old");
  // The callback replaces the contents in the middle of the handler's read, so the sequence number
  // no longer matches the one the capture began with. What was read may mix two copies and is
  // thrown away.
  clipboard().OnNextRead([this] { clipboard().SetText(editor_, "new"); });
  EXPECT_FALSE(Changed());
  EXPECT_EQ(rows(), 0);
  // The dropped snapshot is neither deferred nor marked as handled. The newer copy brings a
  // notification of its own, and the number left at 0 lets that one through.
  EXPECT_EQ(core_.state().last_clipboard_seq.load(), 0u);
  EXPECT_FALSE(Changed()) << "the newer change is handled on its own";
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"new"});
}

TEST_F(ListenerHandlerTest, BlankAndOversizedText) {
  // White space of several kinds, a multi-byte one included; text with nothing else in it counts
  // as blank.
  clipboard().SetText(editor_, " \t\r\n\xE3\x80\x80");
  Changed();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(core_.state().notice.get(), std::nullopt) << "a blank copy is dropped silently";

  // 2,400,002 bytes are 1,200,001 units, over the limit. The notice counts in units of 1,048,576
  // bytes: 2,400,002 / 1,048,576 is about 2.29, shown as 2.3 MB. Unlike a blank copy, this one is
  // reported to the user.
  clipboard().SetContents(editor_, {{platform::kFormatUnicodeText, Bytes(2'400'002, 'a')}});
  Changed();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(core_.state().notice.get(),
            "Skipped a very large copy (2.3 MB). Items over 1 million characters aren't saved.");
  EXPECT_EQ(core_.log_count("capture skipped: too large (1200001 units)"), 1);
}

TEST_F(ListenerHandlerTest, AnImageAndItsBitmapTwinAreOneRow) {
  rich::Image image{3, 2, {}};
  // Six pixels for 3 by 2, four bytes each. The first byte runs 0, 40, up to 200, so the pixels
  // differ and none overflows a byte, and the last byte makes them opaque.
  for (std::uint8_t i = 0; i < 6; ++i) {
    image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(i * 40), 7, 200, 255});
  }
  auto png = rich::encode_png(image);
  ASSERT_TRUE(png.ok());
  clipboard().SetContents(editor_, {{clipboard().Format(kFormatPng), png.value()}});
  Changed();
  core_.fakes().clock.Advance(std::chrono::milliseconds(10));
  const auto paint = core_.OpenApp(101, "C:\\Windows\\mspaint.exe", "paint");
  // The same pixels in the other format, from another application. They must be recognised as the
  // stored image, so the PNG row is moved up and takes the new source instead of a second row
  // being added.
  clipboard().SetContents(paint, {{platform::kFormatDib, rich::image_to_dib(image)}});
  Changed();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"Image 3 \xC3\x97 2"});
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries"), "C:\\Windows\\mspaint.exe");
  // One PNG and one thumbnail: the second copy adds no data of its own.
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entry_data WHERE format IN ('png', 'thumb')"), 2);
  EXPECT_EQ(history_events(), 2);
}

// The flag starts out false, so the first registration is a change and makes event 1, and the
// first failure makes event 2. The repeated failure changes nothing and is neither announced nor
// logged again; the recovery makes event 3 and the second "registered" line.
TEST_F(ListenerHandlerTest, RegistrationOutcomesChangeTheHealthFlagOnce) {
  auto event = [this](ListenerEvent e) {
    return handle_listener_event(core_.ctx(), FakeListenerHost::kListenerWindow, e);
  };
  auto& shell = core_.fakes().shell;
  EXPECT_FALSE(event(ListenerEvent::kRegistered));
  EXPECT_TRUE(core_.state().monitor_ok.load());
  // Neither outcome asks for a retry through the return value; that answer is for captures.
  EXPECT_FALSE(event(ListenerEvent::kUnavailable));
  EXPECT_FALSE(event(ListenerEvent::kUnavailable));
  EXPECT_FALSE(core_.state().monitor_ok.load());
  EXPECT_EQ(shell.event_count(app::kStatusChanged), 2) << "only changes are announced";
  EXPECT_EQ(core_.log_count("clipboard listener unavailable; retrying"), 1);
  EXPECT_FALSE(event(ListenerEvent::kRegistered));
  EXPECT_EQ(core_.log_count("clipboard listener registered"), 2);
  EXPECT_EQ(shell.event_count(app::kStatusChanged), 3);
}

}  // namespace
}  // namespace pelta::capture
