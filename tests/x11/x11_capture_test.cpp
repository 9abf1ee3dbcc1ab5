// Capture on a real X server: copies made with xclip and the test owner
// become rows; a busy owner's copy is deferred, not lost; the password
// manager hint keeps a copy out; an exited owner's copy is offered again
// and not captured twice; each copy's owner is asked for its TARGETS once;
// a newer copy is not held up by an older owner still trickling its data;
// a paste is not held up by a frozen owner; a killed listener connection is
// reported and the listener comes back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "paste/clipboard_writer.h"
#include "support/command_output.h"
#include "x11/x11_core.h"

namespace pelta::testing {
namespace {

// The lines of a --log file of the test owner.
std::vector<std::string> log_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_session().ok()) << x_session().error();
    ASSERT_TRUE(core_.ok());
  }
  X11Core core_;
};

TEST_F(X11CaptureTest, XclipCopiesBecomeRows) {
  ASSERT_EQ(::system("printf 'from xclip' | xclip -selection clipboard"), 0);
  ASSERT_TRUE(core_.wait_for_commits(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"from xclip"}));
}

TEST_F(X11CaptureTest, ABusyOwnersCopyIsDeferredNotLost) {
  ASSERT_TRUE(core_.rig().Copy({"--hold", "UTF8_STRING=patience"}));
  // The first attempts find the owner busy; it answers from now on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  core_.rig().owner().signal(SIGUSR1);
  ASSERT_TRUE(core_.wait_for_commits(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"patience"}));
}

// Waits until `done` holds; false after the deadline.
template <typename Done>
bool wait_until(Done done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(X11CaptureTest, AKilledListenerConnectionIsReportedAndTheListenerComesBack) {
  ASSERT_TRUE(wait_until([&] { return core_.state().monitor_ok.load(); }));
  // As xkill -id does, from a connection of its own.
  xcb_connection_t* killer = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(killer), 0);
  xcb_kill_client(killer, static_cast<std::uint32_t>(core_.listener_window()));
  std::free(xcb_get_input_focus_reply(killer, xcb_get_input_focus(killer), nullptr));
  xcb_disconnect(killer);

  EXPECT_TRUE(wait_until([&] { return !core_.state().monitor_ok.load(); }))
      << "monitorOk goes false with the connection";
  // The window is made again on the 5 s registration retry.
  ASSERT_TRUE(wait_until([&] { return core_.state().monitor_ok.load(); }));
  EXPECT_TRUE(core_.logged("clipboard listener window made again"));
  ASSERT_TRUE(core_.rig().Copy({"UTF8_STRING=heard again"}));
  ASSERT_TRUE(core_.wait_for_commits(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"heard again"}));
}

TEST_F(X11CaptureTest, ThePasswordHintKeepsTheCopyOut) {
  ASSERT_TRUE(core_.rig().Copy({"UTF8_STRING=hunter2", "x-kde-passwordManagerHint=secret"}));
  ASSERT_TRUE(core_.rig().Copy({"UTF8_STRING=after"}));
  ASSERT_TRUE(core_.wait_for_commits(1));
  core_.rig().part<platform::x11::X11ListenerHost>().WaitUntilIdle();
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"after"}));
}

TEST_F(X11CaptureTest, AnExitedOwnersCopyIsOfferedAgain) {
  ASSERT_TRUE(core_.rig().Copy({"UTF8_STRING=survivor", "text/html=<b>survivor</b>"}));
  ASSERT_TRUE(core_.wait_for_commits(1));
  core_.rig().owner().stop();
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  auto& clipboard = core_.rig().ports().clipboard();
  while (clipboard.owner() != core_.listener_window() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(clipboard.owner(), core_.listener_window());
  EXPECT_EQ(command_output("xclip -o -selection clipboard -t UTF8_STRING"), "survivor");
  EXPECT_EQ(command_output("xclip -o -selection clipboard -t text/html"), "<b>survivor</b>");
  core_.rig().part<platform::x11::X11ListenerHost>().WaitUntilIdle();
  EXPECT_EQ(core_.commits(), 1) << "the re-offer is not captured again";
}

TEST_F(X11CaptureTest, EachCopysOwnerIsAskedForItsTargetsOnce) {
  const auto log = core_.rig().dir().path() / "requests.log";
  ASSERT_TRUE(core_.rig().Copy({"--log", log.string(), "UTF8_STRING=asked once"}));
  ASSERT_TRUE(core_.wait_for_commits(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"asked once"}));
  if (!core_.rig().part<platform::x11::X11Clipboard>().selection().state().targets_known) {
    GTEST_SKIP() << "the owner missed the first deadline; the session had to ask again";
  }
  if (core_.logged("capture deferred")) {
    GTEST_SKIP() << "the owner missed a read deadline; the capture had to ask again";
  }
  const std::vector<std::string> requests = log_lines(log);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "TARGETS"), 1)
      << "the list fetched at the change is the session's list";
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "UTF8_STRING"), 1);
}

TEST_F(X11CaptureTest, ANewerCopyIsNotHeldUpByATricklingOlderOwner) {
  // An old owner that answers every chunk in time, but of a value that
  // takes hours at that pace, and keeps going after it lost the selection.
  const auto log = core_.rig().dir().path() / "trickle.log";
  OwnerProcess trickling({"--trickle", "--log", log.string(), "UTF8_STRING=#1000000"});
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  auto reading = [&] {
    const auto lines = log_lines(log);
    return std::find(lines.begin(), lines.end(), "UTF8_STRING") != lines.end();
  };
  while (!reading() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(reading()) << "the listener never started reading the old copy";
  ASSERT_TRUE(core_.rig().Copy({"UTF8_STRING=newer"}));
  ASSERT_TRUE(core_.wait_for_commits(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"newer"}));
}

TEST_F(X11CaptureTest, APasteIsNotHeldUpByAFrozenOwner) {
  // Stopped before it could even list its formats: nothing is asked of it.
  ASSERT_TRUE(core_.rig().Copy({"--silent", "UTF8_STRING=frozen"}));
  core_.rig().owner().signal(SIGSTOP);
  struct Thaw {
    OwnerProcess& owner;
    ~Thaw() { owner.signal(SIGCONT); }
  } thaw{core_.rig().owner()};
  // The capture of the frozen copy gives up after its tries; until then its
  // sessions would only make the write wait its turn.
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  while (core_.state().busy_read_attempts.load() < capture::kBusyReadAttempts &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(core_.state().busy_read_attempts.load(), capture::kBusyReadAttempts);
  platform::SystemClock clock;
  const paste::ClipboardFormatPair text{platform::kFormatUnicodeText, core_text(u"pasted")};
  auto written = paste::write_clipboard(core_.rig().ports().clipboard(), clock,
                                        core_.listener_window(), {&text, 1});
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(command_output("timeout 20 xclip -o -selection clipboard -t UTF8_STRING"), "pasted");
}

}  // namespace
}  // namespace pelta::testing
