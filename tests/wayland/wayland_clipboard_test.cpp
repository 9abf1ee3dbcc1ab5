// The Wayland clipboard on a private headless sway (or KWin, built with
// PELTA_TEST_ON_KWIN): what other
// applications offer reaches the core in its formats, a slow owner is
// busy, the program's writes are what other applications read (and their
// fetches are counted), a vanished
// owner is reported, and the password managers' hint keeps a copy out.
// Owners that never finish a value hold no read past its deadlines, and
// readers that never read cost the program's writes nothing lasting.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/linux/clipboard_formats.h"
#include "support/command_output.h"
#include "wayland/wayland_session.h"

namespace pelta::platform::wayland {
namespace {

using Bytes = std::vector<std::uint8_t>;
using pelta::testing::command_output;
using pelta::testing::kWaylandTimeout;
using pelta::testing::test_compositor;
using pelta::testing::WaylandRig;
constexpr WindowId kSessionWindow = 0x5E00;

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// ASCII `s` as the core keeps text: UTF-16LE with a zero unit.
Bytes core_text_of(std::string_view s) {
  Bytes out;
  for (char c : s) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
  out.insert(out.end(), {0, 0});
  return out;
}

class WaylandClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pelta::testing::kCompositorOptional && !compositor_ok_) {
      GTEST_SKIP() << "the compositor did not start here: " << test_compositor().error();
    }
    ASSERT_TRUE(compositor_ok_) << test_compositor().error();
    ASSERT_TRUE(rig_.ok()) << rig_.error();
  }
  Clipboard& clipboard() { return rig_.ports().clipboard(); }
  FormatRead read(FormatId format, std::size_t max = 1 << 20) {
    return clipboard().read(format, max);
  }
  // The compositor starts before the backend connects to it.
  bool compositor_ok_ = test_compositor().ok();
  WaylandRig rig_;
};

TEST_F(WaylandClipboardTest, EveryOfferedTypeReadsAsItsCoreFormat) {
  const FormatId html = clipboard().register_format("HTML Format");
  const FormatId rtf = clipboard().register_format("Rich Text Format");
  const FormatId png = clipboard().register_format("PNG");
  const FormatId custom = clipboard().register_format("Chromium Web Custom MIME Data Format");
  const Bytes bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0, 1, 0};
  ASSERT_TRUE(rig_.Copy({"text/plain;charset=utf-8::h\xC3\xA9", "text/html::<b>bold</b>",
                         "text/rtf::{\\rtf1 x}", "image/png::\x89PNG",
                         rig_.FileArg("image/bmp", bmp), "chromium/x-web-custom-data::cw"}));
  struct Case {
    FormatId format;
    Bytes expected;
  };
  const Case cases[] = {
      {kFormatUnicodeText, {'h', 0, 0xE9, 0, 0, 0}},
      {html, wrap_cf_html("<b>bold</b>")},
      {rtf, bytes_of("{\\rtf1 x}")},
      {png, bytes_of("\x89PNG")},
      {kFormatDib, Bytes(bmp.begin() + 14, bmp.end())},
      {custom, bytes_of("cw")},
  };
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  for (const Case& c : cases) {
    EXPECT_TRUE(clipboard().is_format_available(c.format)) << c.format;
    FormatRead got = read(c.format);
    EXPECT_EQ(got.kind, FormatRead::Kind::kData) << c.format;
    EXPECT_EQ(got.bytes, c.expected) << c.format;
  }
  clipboard().close();
}

TEST_F(WaylandClipboardTest, AnOwnerThatSendsNothingIsBusyUntilItAnswers) {
  ASSERT_TRUE(rig_.Copy({"--hold", "text/plain;charset=utf-8::late"}));
  ASSERT_TRUE(clipboard().open(kSessionWindow)) << "no hint: nothing to ask before opening";
  EXPECT_EQ(read(kFormatUnicodeText).kind, FormatRead::Kind::kBusy);
  rig_.source().signal(SIGUSR1);
  FormatRead later = read(kFormatUnicodeText);
  EXPECT_EQ(later.kind, FormatRead::Kind::kData);
  EXPECT_EQ(later.bytes, (Bytes{'l', 0, 'a', 0, 't', 0, 'e', 0, 0, 0}));
  clipboard().close();
}

TEST_F(WaylandClipboardTest, OtherApplicationsReadWhatTheProgramWrote) {
  const FormatId html = clipboard().register_format("HTML Format");
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  ASSERT_TRUE(clipboard().empty().ok());
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, Bytes{'h', 0, 0xE9, 0, 0, 0}).ok());
  ASSERT_TRUE(clipboard().set_data(html, wrap_cf_html("<i>x</i>")).ok());
  clipboard().close();
  const std::string types = command_output("wl-paste -l");
  EXPECT_NE(types.find("text/plain;charset=utf-8"), std::string::npos) << types;
  EXPECT_NE(types.find("text/html"), std::string::npos) << types;
  EXPECT_EQ(command_output("wl-paste -n -t 'text/plain;charset=utf-8'"), "h\xC3\xA9");
  EXPECT_EQ(command_output("wl-paste -n -t text/html"), "<i>x</i>");
  // Reading its own copy goes through the compositor to the program's
  // own source, served meanwhile.
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  EXPECT_EQ(read(html).bytes, wrap_cf_html("<i>x</i>"));
  clipboard().close();
}

// The count the paste's caret steps wait on: values of the program's own
// source that another client fetched whole, not its own reads, one per
// fetch however many pipe buffers it takes.
TEST_F(WaylandClipboardTest, FetchesOfTheProgramsWritesAreCounted) {
  const FormatId png = clipboard().register_format("PNG");
  const std::string large(256 * 1024 + 3, 'z');  // several pipe buffers
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  ASSERT_TRUE(clipboard().empty().ok());
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, Bytes{'o', 0, 'k', 0, 0, 0}).ok());
  ASSERT_TRUE(clipboard().set_data(png, bytes_of(large)).ok());
  clipboard().close();

  auto count_reaches = [this](std::uint64_t want) {
    const auto deadline = std::chrono::steady_clock::now() + kWaylandTimeout;
    while (clipboard().served_conversions() < want && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return clipboard().served_conversions() == want;
  };
  const std::uint64_t before = clipboard().served_conversions();
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  EXPECT_EQ(read(png).bytes.size(), large.size());
  clipboard().close();
  (void)command_output("wl-paste -l");
  EXPECT_EQ(command_output("wl-paste -n -t 'text/plain;charset=utf-8'"), "ok");
  EXPECT_TRUE(count_reaches(before + 1)) << "the own read and the type list are no fetch";
  EXPECT_EQ(command_output("wl-paste -n -t image/png"), large);
  EXPECT_TRUE(count_reaches(before + 2)) << "a large value counts once";
}

TEST_F(WaylandClipboardTest, ALargeValueIsRefusedUnreadAndReadWholeWithinTheLimit) {
  const std::string big(300 * 1024, 'a');
  ASSERT_TRUE(rig_.Copy({rig_.FileArg("text/plain;charset=utf-8", bytes_of(big))}));
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  // Read no further than the limit: the size is what was seen by then.
  FormatRead too_large = read(kFormatUnicodeText, 1000);
  EXPECT_EQ(too_large.kind, FormatRead::Kind::kTooLarge);
  EXPECT_GT(too_large.size, 1000u);
  EXPECT_LE(too_large.size, big.size() * 2 + 2);
  EXPECT_EQ(read(kFormatUnicodeText, 1 << 20).bytes.size(), big.size() * 2 + 2);
  clipboard().close();
}

// Owners that never finish a value: the first bytes and then nothing, a
// byte every 100 ms (each wait is short, the whole would never end), or
// the value over and over. Each read ends within its deadlines, as busy
// or as too large, and keeps nothing.
TEST_F(WaylandClipboardTest, AReadEndsInTimeWhateverTheOwnerSends) {
  struct Case {
    const char* pace;
    std::size_t limit;
    FormatRead::Kind expected;
  };
  const Case cases[] = {
      {"--stall", 1 << 20, FormatRead::Kind::kBusy},
      {"--trickle", 1 << 20, FormatRead::Kind::kBusy},
      {"--stream", 1000, FormatRead::Kind::kTooLarge},
      {"--stream", 1 << 20, FormatRead::Kind::kTooLarge},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rig_.Copy({c.pace, "text/plain;charset=utf-8::without end"}));
    // The session belongs to the thread that opens it.
    auto reading = std::async(std::launch::async, [&] {
      if (!clipboard().open(kSessionWindow)) return FormatRead::Absent();
      FormatRead got = read(kFormatUnicodeText, c.limit);
      clipboard().close();
      return got;
    });
    const bool ended = reading.wait_for(kWaylandTimeout) == std::future_status::ready;
    if (!ended) rig_.source().stop();  // its end of the pipe goes: the read ends
    EXPECT_TRUE(ended) << c.pace << " held the read";
    const FormatRead got = reading.get();
    EXPECT_EQ(got.kind, c.expected) << c.pace;
    EXPECT_TRUE(got.bytes.empty()) << c.pace;
  }
  // The hint, read as the session opens: a streamed one is unreadable,
  // so the copy counts as private.
  const FormatId exclude =
      clipboard().register_format("ExcludeClipboardContentFromMonitorProcessing");
  ASSERT_TRUE(rig_.Copy(
      {"--stream", "text/plain;charset=utf-8::pw", std::string(kPasswordHintTarget) + "::secret"}));
  auto opening = std::async(std::launch::async, [&] {
    if (!clipboard().open(kSessionWindow)) return false;
    const bool excluded = clipboard().is_format_available(exclude);
    clipboard().close();
    return excluded;
  });
  const bool opened = opening.wait_for(kWaylandTimeout) == std::future_status::ready;
  if (!opened) rig_.source().stop();
  EXPECT_TRUE(opened) << "the hint's owner held the session's opening";
  EXPECT_TRUE(opening.get());
}

// The file descriptor limit of the test process, lowered for a test (to
// what a desktop session usually gives a program) and then put back.
class ScopedFdLimit {
 public:
  explicit ScopedFdLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(limit, saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedFdLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// A client asking for the program's copy 1,100 times and never reading:
// more requests than a desktop program has descriptors. The program's
// connection survives, another reader still gets the value, and the next
// copy is seen and read.
TEST_F(WaylandClipboardTest, AFloodOfReadersThatNeverReadLeavesTheClipboardWorking) {
  const ScopedFdLimit limit(1024);
  const std::string large(256 * 1024, 'f');  // more than a pipe holds
  ASSERT_TRUE(rig_.WriteText(large));
  const auto done = rig_.dir().path() / "asked";
  pelta::testing::ChildProcess asker(
      {PELTA_CLIPBOARD_SOURCE, "--ask", "1100", "text/plain;charset=utf-8", done.string()});
  ASSERT_TRUE(pelta::testing::eventually([&] { return std::filesystem::exists(done); }))
      << "the asker did not get its requests through";
  EXPECT_EQ(command_output("timeout 20 wl-paste -n -t 'text/plain;charset=utf-8'"), large);
  ASSERT_TRUE(rig_.Copy({"text/plain;charset=utf-8::after the flood"}))
      << "the program no longer follows the clipboard";
  ASSERT_TRUE(clipboard().open(kSessionWindow));
  EXPECT_EQ(read(kFormatUnicodeText).bytes, core_text_of("after the flood"));
  clipboard().close();
}

TEST_F(WaylandClipboardTest, PasswordManagersHintKeepsTheCopyOutByItsValue) {
  const FormatId exclude =
      clipboard().register_format("ExcludeClipboardContentFromMonitorProcessing");
  struct Case {
    const char* value;
    bool excluded_in_session;
  };
  for (const Case& c : {Case{"secret", true}, Case{"accepted", false}}) {
    ASSERT_TRUE(rig_.Copy(
        {"text/plain;charset=utf-8::pw", std::string(kPasswordHintTarget) + "::" + c.value}));
    EXPECT_TRUE(clipboard().is_format_available(exclude))
        << "outside a session the hint's presence counts";
    ASSERT_TRUE(clipboard().open(kSessionWindow));
    EXPECT_EQ(clipboard().is_format_available(exclude), c.excluded_in_session) << c.value;
    clipboard().close();
  }
}

class OwnerGoneDelegate final : public ListenerDelegate {
 public:
  void on_clipboard_update() override { ++updates; }
  void on_app_message() override {}
  void on_timer(int) override {}
  void on_power_resume() override {}
  void on_clipboard_owner_gone(std::uint32_t lost) override {
    lost_sequence = lost;
    ++gone;
  }
  std::atomic<int> updates{0}, gone{0};
  std::atomic<std::uint32_t> lost_sequence{0};
};

TEST_F(WaylandClipboardTest, AnOwnerThatExitsIsReportedWithTheLostSequence) {
  OwnerGoneDelegate delegate;
  ListenerHost& host = rig_.ports().listener_host();
  std::atomic<bool> added{false};
  std::thread loop([&] {
    ASSERT_TRUE(host.create_window().ok());
    added = host.add_clipboard_listener();
    host.run(delegate);
  });
  while (!added) std::this_thread::yield();
  ASSERT_TRUE(rig_.Copy({"text/plain;charset=utf-8::bye"}));
  const std::uint32_t copied = clipboard().sequence_number();
  rig_.source().stop();
  const auto deadline = std::chrono::steady_clock::now() + kWaylandTimeout;
  while (delegate.gone == 0 && std::chrono::steady_clock::now() < deadline) {
    rig_.selection().wait_for_change_after(clipboard().sequence_number(),
                                                  std::chrono::milliseconds(100));
    rig_.listener_part().WaitUntilIdle();
  }
  EXPECT_EQ(delegate.gone, 1);
  EXPECT_EQ(delegate.lost_sequence, copied);
  EXPECT_FALSE(clipboard().is_format_available(kFormatUnicodeText));
  host.stop();
  loop.join();
}

}  // namespace
}  // namespace pelta::platform::wayland
