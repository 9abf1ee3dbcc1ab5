// The program's side of the web module, with a test module whose shell
// records its calls: what comes before the load waits for it and then
// runs in order, and a missing or broken module leaves the program
// running without a popup, saying so once.
#include "platform/gtk/stand_in_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/gtk/ui_thread.h"
#include "private_desktop.h"
#include "recording_web_shell.h"
#include "session_bus_fixture.h"
#include "support/temp_dir.h"

// Drives a StandInShell through its life before, during and after loading a module, and compares
// the calls that reached the module with exact lists of strings. The test module's shell writes to
// the process-wide recorded_shell_calls(), which the fixture empties before each test. Window
// calls pass through the UI thread's queue, so the tests run Drain() before they look at the
// result. The failure test has no module to record anything and judges by the log file and GTK's
// visible dialogs instead. This hook keeps LeakSanitizer quiet about fontconfig's allocations.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Lives outside the unnamed namespace so that code in other translation units can link to the same
// single list.
std::vector<std::string>& recorded_shell_calls() {
  static std::vector<std::string> calls;
  return calls;
}

namespace pelta::platform::gtk {
namespace {

using testing::RunUntil;
using testing::StartDesktop;

// Runs what the UI thread has queued.
void Drain() {
  // FALSE means never block: the loop ends once nothing is ready, and timers due later are not
  // waited for.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class StandInShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartDesktop();
    recorded_shell_calls().clear();
  }

  UiThread ui_;
  int quits_ = 0;
};

TEST_F(StandInShellTest, EarlyCallsWaitForTheModuleThenRunInOrder) {
  StandInShell shell(ui_, [this] { ++quits_; }, {PELTA_TEST_WEB_MODULE});
  shell.set_command_handler([](auto, auto, auto, auto) {});
  shell.set_window_event_handler([](auto, auto) {});
  shell.set_media_submit([](auto, auto, auto) {});
  shell.set_focus_loss_gate([](auto report) { report(); });
  shell.set_popup_activation_source([] { return std::string(); });
  // Before the load, creating a window is accepted and queued, which is why it returns true while
  // window_exists() below still says false.
  EXPECT_TRUE(shell.create_window(kSettingsLabel));
  shell.set_window_theme(kPopupLabel, Theme::kLight, "#f6f4f0");
  shell.set_popup_activation_token("token-1");
  shell.set_window_rect(kPopupLabel, Rect{.x = 7});
  shell.show_window(kPopupLabel);
  shell.emit("history-changed", "{}");
  // Before the load: an unshown popup, no settings window yet.
  EXPECT_TRUE(shell.window_exists(kPopupLabel));
  EXPECT_FALSE(shell.window_exists(kSettingsLabel));
  EXPECT_FALSE(shell.window_visible(kPopupLabel));
  EXPECT_EQ(shell.window_handle(kPopupLabel), 0u);
  EXPECT_FALSE(shell.own_window_focused());
  // Runs the UI thread's queue to show that the calls are really held back for the module, not
  // merely waiting for the next loop iteration.
  Drain();
  EXPECT_TRUE(recorded_shell_calls().empty());

  shell.load_popup_page();
  ASSERT_FALSE(shell.load_failed());
  // The handlers arrive before the page load and the queued calls after it, in the order they were
  // made. The 1 is how Theme::kLight is recorded, and the 7 is the x given above.
  const std::vector<std::string> expected = {
      "set_command_handler set",
      "set_window_event_handler set",
      "set_media_submit set",
      "set_focus_loss_gate set",
      "set_popup_activation_source set",
      "load_popup_page",
      "create_window settings",
      "set_window_theme popup 1 #f6f4f0",
      "set_popup_activation_token token-1",
      "set_window_rect popup 7",
      "show_window popup",
      "emit history-changed {}",
  };
  EXPECT_EQ(recorded_shell_calls(), expected);

  // Loaded: calls go straight on, answers come from the module's shell.
  recorded_shell_calls().clear();
  // Called before the handler is cleared but expected after it: the window call waits for the main
  // loop, and the setter gets ahead of it.
  shell.hide_window(kPopupLabel);
  shell.set_command_handler(nullptr);
  Drain();
  // These are the test module's fixed answers. The popup counts as visible even after
  // hide_window(), and the handle is 42 where it was 0 before the load.
  EXPECT_TRUE(shell.window_visible(kPopupLabel));
  EXPECT_EQ(shell.window_handle(kPopupLabel), 42u);
  EXPECT_TRUE(shell.own_window_focused());
  shell.load_popup_page();
  EXPECT_EQ(recorded_shell_calls(),
            (std::vector<std::string>{"set_command_handler null", "hide_window popup",
                                      "load_popup_page"}));
  // The loop's end stays the stand-in's own.
  shell.exit(3);
  EXPECT_TRUE(RunUntil([&] { return quits_ == 1; }));
  EXPECT_EQ(shell.exit_status(), 3);
}

// GTK hands over the list but no references to its windows, so only the list is freed and the
// pointers hold only while the dialogs live. Hidden dialogs are left out.
std::vector<GtkWindow*> NoticeWindows() {
  std::vector<GtkWindow*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      found.push_back(window);
    }
  }
  g_list_free(all);
  return found;
}

// Without a usable module the program runs on: one log line, one notice,
// the popup's calls dropped, no crash.
TEST_F(StandInShellTest, UnusableModuleLeavesTheProgramRunningWithoutPopup) {
  const pelta::testing::TempDir dir;
  { std::ofstream(dir.path() / "not-a-module.so") << "not a shared object\n"; }
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> candidates;
    const char* logged;
  };
  // The first case finds no file at any candidate path; the second finds a file that the loader
  // rejects. Each has its own log text.
  const Case cases[] = {
      {"missing",
       {dir.path() / "pelta-web.so", dir.path() / "lib/pelta-web.so"},
       "no popup: the web module is missing (looked for "},
      {"not a shared object", {dir.path() / "not-a-module.so"}, "no popup: cannot load "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto log = dir.path() / "pelta.log";
    // A fresh log per case, so that the check for a single message counts this case alone.
    std::filesystem::remove(log);
    ASSERT_TRUE(open_log(log));
    StandInShell shell(
        ui_, [] {}, c.candidates);
    shell.set_command_handler([](auto, auto, auto, auto) {});
    // This call is queued before the failed load and the one below comes after it; both must be
    // dropped. The second load_popup_page() must not report the failure again.
    shell.show_window(kPopupLabel);
    Drain();
    shell.load_popup_page();
    EXPECT_TRUE(shell.load_failed());
    shell.show_window(kPopupLabel);
    shell.load_popup_page();
    Drain();
    EXPECT_FALSE(shell.window_visible(kPopupLabel));
    EXPECT_FALSE(shell.create_window(kSettingsLabel));
    close_log_for_testing();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.logged), std::string::npos) << text.str();
    // Searches from one character past the first match. If there is no match at all, npos + 1
    // wraps to 0 and the search again finds nothing; the check above reports that case.
    EXPECT_EQ(text.str().find("no popup", text.str().find("no popup") + 1), std::string::npos)
        << "said more than once: " << text.str();
    const std::vector<GtkWindow*> notices = NoticeWindows();
    ASSERT_EQ(notices.size(), 1u);
    // Dismissed so that the next case starts with no notices and can again expect exactly one.
    gtk_dialog_response(GTK_DIALOG(notices[0]), GTK_RESPONSE_CLOSE);
    EXPECT_TRUE(RunUntil([] { return NoticeWindows().empty(); }));
  }
  EXPECT_TRUE(recorded_shell_calls().empty());
}

}  // namespace
}  // namespace pelta::platform::gtk
