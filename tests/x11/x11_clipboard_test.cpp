// The X11 clipboard against real owners under Xvfb: every mapped format
// read back exactly, INCR both ways, the password-manager hint, a busy and
// a hung owner, the owner-gone report, and Pelta's writes read back by an
// independent client (xclip).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/clipboard_formats.h"
#include "platform/x11/selection_owner.h"
#include "support/command_output.h"
#include "x11/x11_session.h"

namespace pelta::testing {
namespace {

using platform::FormatRead;
using platform::kFormatDib;
using platform::kFormatUnicodeText;
using Bytes = std::vector<std::uint8_t>;
// The window that opens the clipboard in these tests; after a write it is also what owner() must
// report.
constexpr platform::WindowId kSession = 0x5E00;

Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }
constexpr std::size_t kIncrChunkBytesForTest = platform::x11::kIncrChunkBytes;

// A new rig is made for each test, so owners and clipboard contents do not carry over in the
// fixture. The asserts in SetUp keep a test body from running without a working display.
class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_session().ok()) << x_session().error();
    ASSERT_TRUE(rig_.ok());
  }
  platform::Clipboard& clipboard() { return rig_.ports().clipboard(); }
  // Runs one whole session per read, closing it before the result is checked. A failed open comes
  // back as Absent, so it shows up as a wrong kind or as missing bytes. The default limit is 64
  // MiB.
  FormatRead read(platform::FormatId format, std::size_t limit = 64 << 20) {
    if (!clipboard().open(kSession)) return FormatRead::Absent();
    FormatRead got = clipboard().read(format, limit);
    clipboard().close();
    return got;
  }
  X11Rig rig_;
};

TEST_F(X11ClipboardTest, EachFormatIsReadBackInTheCoresForm) {
  // A 24-bit 1×1 BMP file: the core gets the DIB (file header stripped).
  Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  // A 40-byte header (1 by 1, one plane, 24 bits, 4 image bytes) and one pixel row of 3 bytes
  // padded to 4: 44 bytes. With the 14-byte file header that makes the 58 and the pixel offset 54
  // written in bmp.
  const Bytes dib = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0,
                     0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 1, 2, 3, 0};
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  const Bytes png = {0x89, 'P', 'N', 'G', 0, 1, 2};
  ASSERT_TRUE(rig_.Copy({"UTF8_STRING=grüß 😀", "text/html=<b>bold</b>", "text/rtf={\\rtf1 x}",
                         "chromium/x-web-custom-data=web", rig_.FileArg("image/png", png),
                         rig_.FileArg("image/bmp", bmp)}));
  const auto html = clipboard().register_format("HTML Format");
  const auto rtf = clipboard().register_format("Rich Text Format");
  const auto web = clipboard().register_format("Chromium Web Custom MIME Data Format");
  const auto png_id = clipboard().register_format("PNG");
  for (auto format : {kFormatUnicodeText, html, rtf, web, png_id, kFormatDib}) {
    EXPECT_TRUE(clipboard().is_format_available(format)) << format;
  }
  const std::u16string text = u"grüß 😀";
  Bytes utf16;
  // Low byte first: ü (U+00FC) becomes FC 00. The emoji lies outside the basic plane and takes two
  // units, which is why six characters give 7 units.
  for (char16_t u : text) {
    utf16.push_back(static_cast<std::uint8_t>(u & 0xFF));
    utf16.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  // The core's text form ends in a 16-bit zero, which the X11 owner did not send.
  utf16.insert(utf16.end(), {0, 0});
  EXPECT_EQ(read(kFormatUnicodeText).bytes, utf16);
  // X11 owners offer bare HTML while the core expects it wrapped. The expected value comes from
  // the same helper, so this checks that the read wraps, not the wrapper's own layout.
  EXPECT_EQ(read(html).bytes, platform::wrap_cf_html("<b>bold</b>"));
  EXPECT_EQ(read(rtf).bytes, bytes("{\\rtf1 x}"));
  EXPECT_EQ(read(web).bytes, bytes("web"));
  EXPECT_EQ(read(png_id).bytes, png);
  EXPECT_EQ(read(kFormatDib).bytes, dib);
  // The limit is on the core's form: 7 units and the terminator are 16 bytes.
  EXPECT_EQ(read(kFormatUnicodeText, 15).kind, FormatRead::Kind::kTooLarge);
  // Exactly at the limit still succeeds: 16 bytes fit in 16, while 15 above was too small.
  EXPECT_EQ(read(kFormatUnicodeText, 16).kind, FormatRead::Kind::kData);
}

TEST_F(X11ClipboardTest, LargeValuesComeInIncrementsAndTheLimitIsNotBuffered) {
  constexpr std::size_t kSize = 20 * 1024 * 1024;
  const auto png = clipboard().register_format("PNG");
  // A value of # and a number makes the owner produce that many bytes, so 20 MiB need not be
  // passed on its command line.
  ASSERT_TRUE(rig_.Copy({"image/png=#" + std::to_string(kSize)}));
  FormatRead whole = read(png);
  ASSERT_EQ(whole.kind, FormatRead::Kind::kData);
  ASSERT_EQ(whole.bytes.size(), kSize);
  // The data repeats 16 characters, and 20971519 % 16 is 15, so the last byte must be 'f'.
  // Together with the size this shows that the final increment arrived.
  EXPECT_EQ(whole.bytes[kSize - 1],
            static_cast<std::uint8_t>("0123456789abcdef"[(kSize - 1) % 16]));
  FormatRead bounded = read(png, 1024 * 1024);
  EXPECT_EQ(bounded.kind, FormatRead::Kind::kTooLarge);
  // The size reported for a refused value is only a lower bound, here at least the 1 MiB limit,
  // and no partial data is handed out.
  EXPECT_GE(bounded.size, 1024u * 1024u);
  EXPECT_TRUE(bounded.bytes.empty());
}

TEST_F(X11ClipboardTest, PasswordManagerHintMarksTheCopyPrivate) {
  const auto exclude = clipboard().register_format("ExcludeClipboardContentFromMonitorProcessing");
  struct Case {
    std::string hint;
    bool secret;
  };
  // The value of the hint decides, not its presence: "public" offers the same target and must
  // leave the copy ordinary.
  for (const Case& c : {Case{"secret", true}, Case{"public", false}}) {
    ASSERT_TRUE(rig_.Copy({"UTF8_STRING=hunter2", "x-kde-passwordManagerHint=" + c.hint}));
    // Asked once with no session open and once inside a session, since both ways have to give the
    // same answer.
    EXPECT_EQ(clipboard().is_format_available(exclude), c.secret) << c.hint;
    ASSERT_TRUE(clipboard().open(kSession));
    EXPECT_EQ(clipboard().is_format_available(exclude), c.secret) << c.hint << " in a session";
    clipboard().close();
  }
}

TEST_F(X11ClipboardTest, AnOwnerThatDoesNotAnswerIsBusyUntilItDoes) {
  // Opening asks the owner nothing (a write needs nothing from it); its
  // silence makes the session's reads busy.
  ASSERT_TRUE(rig_.Copy({"--hold", "UTF8_STRING=later"}));
  ASSERT_TRUE(clipboard().open(kSession));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 100).kind, FormatRead::Kind::kBusy)
      << "no answer in time = busy";
  // While the owner's format list is unknown, a format reads as not available, so callers must
  // tell busy from absent by the kind of the read.
  EXPECT_FALSE(clipboard().is_format_available(kFormatUnicodeText));
  clipboard().close();
  rig_.owner().signal(SIGUSR1);
  // A new session has to ask the owner again; the busy result of the one before must not stick.
  ASSERT_TRUE(clipboard().open(kSession));
  // Five letters and the terminator, two bytes each, make 12 bytes, well under the limit of 100.
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 100).bytes,
            (Bytes{'l', 0, 'a', 0, 't', 0, 'e', 0, 'r', 0, 0, 0}));
  clipboard().close();

  // An owner that is never told to answer gives the same busy result, so the read has to end by
  // its own deadline.
  ASSERT_TRUE(rig_.Copy({"--silent", "UTF8_STRING=never"}));
  ASSERT_TRUE(clipboard().open(kSession));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 100).kind, FormatRead::Kind::kBusy);
  clipboard().close();

  // An owner that offers its formats and then hangs: the read is busy (the
  // capture asks again later), not an absent format.
  ASSERT_TRUE(rig_.Copy({"--hold-data", "UTF8_STRING=stuck"}));
  ASSERT_TRUE(clipboard().open(kSession));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 100).kind, FormatRead::Kind::kBusy);
  clipboard().close();
  rig_.owner().signal(SIGUSR1);
  ASSERT_TRUE(clipboard().open(kSession));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 100).bytes,
            (Bytes{'s', 0, 't', 0, 'u', 0, 'c', 0, 'k', 0, 0, 0}));
  clipboard().close();
}

TEST_F(X11ClipboardTest, AnAnswerAfterTheDeadlineNeverPassesForALaterOne) {
  // The owner answers the format-list request of the change after its
  // deadline; that late answer must not be taken for the answer to any
  // later request, even one that reuses its transfer property (they
  // rotate through 64).
  const auto log = rig_.dir().path() / "late.log";
  ASSERT_TRUE(rig_.Copy({"--late", "--log", log.string(), "UTF8_STRING=late"}));
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  auto answered = [&] {
    // Until the log exists cat prints nothing to its output, which counts as not answered yet.
    return command_output("cat '" + log.string() + "'").find("answered") != std::string::npos;
  };
  while (!answered() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The late answer must have been sent before the copies below start, or they would not show
  // whether it is mistaken for one of theirs.
  ASSERT_TRUE(answered());
  auto& selection = rig_.part<platform::x11::X11Clipboard>().selection();
  // 70 copies are more than the 64 properties, so the rotation comes round to the property of the
  // late request while the loop runs.
  for (int i = 0; i < 70; ++i) {
    ASSERT_TRUE(rig_.Copy({"UTF8_STRING=copy " + std::to_string(i)}));
    const platform::x11::SelectionState state = selection.state();
    if (!state.targets_known) continue;  // this owner missed its deadline (a loaded machine)
    // A late answer taken for this one would leave a list that does not belong to this copy's
    // owner.
    EXPECT_TRUE(state.targets.contains("UTF8_STRING")) << "copy " << i;
  }
}

TEST_F(X11ClipboardTest, TheOwnerExitingIsReportedWithTheLostSequence) {
  struct Delegate final : platform::ListenerDelegate {
    void on_clipboard_update() override {}
    void on_app_message() override {}
    void on_timer(int) override {}
    void on_power_resume() override {}
    void on_clipboard_owner_gone(std::uint32_t lost) override { lost_sequence = lost; }
    // Atomic because the loop thread writes it while the test's own thread reads it.
    std::atomic<std::uint32_t> lost_sequence{0};
  } delegate;
  auto& host = rig_.listener_part();
  ASSERT_TRUE(host.create_window().ok());
  ASSERT_TRUE(host.add_clipboard_listener());
  // The loop uses host and delegate by reference, so the test stops the host and joins the thread
  // before either goes away.
  std::thread loop([&] { host.run(delegate); });
  ASSERT_TRUE(rig_.Copy({"UTF8_STRING=short-lived"}));
  // Taken before the owner is stopped, because the exit is a change of its own; the wait below is
  // for a change after this number.
  const auto copied = clipboard().sequence_number();
  auto& selection = rig_.part<platform::x11::X11Clipboard>().selection();
  rig_.owner().stop();
  ASSERT_TRUE(selection.wait_for_change_after(copied, kX11Timeout));
  // Lets the listener finish its pending work, so that the delegate has been called before its
  // value is compared.
  host.WaitUntilIdle();
  // The number reported is that of the copy that was lost, not the newer one of the exit.
  EXPECT_EQ(delegate.lost_sequence, copied);
  EXPECT_EQ(clipboard().owner(), platform::kNoWindow);
  EXPECT_FALSE(clipboard().is_format_available(kFormatUnicodeText));
  host.stop();
  loop.join();
}

TEST_F(X11ClipboardTest, WritesAreServedToOtherClientsUnderEveryTarget) {
  const auto html = clipboard().register_format("HTML Format");
  const auto png = clipboard().register_format("PNG");
  // 3145735 bytes: the 7 extra make the last chunk a short one for a power-of-two chunk size above
  // 1, and the different last byte shows that the end arrived.
  std::string large(3 * 1024 * 1024 + 7, 'x');  // served with INCR
  large.back() = 'y';
  const Bytes png_bytes(large.begin(), large.end());
  ASSERT_TRUE(clipboard().open(kSession));
  ASSERT_TRUE(clipboard().empty().ok());
  // UTF-16 low byte first with its terminator. Clients must get it as UTF-8 without the
  // terminator, so xclip prints just the two letters.
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, Bytes{'h', 0, 0xe9, 0, 0, 0}).ok());
  // Stored in the wrapped form and expected back bare under text/html, the reverse of what a read
  // does.
  ASSERT_TRUE(clipboard().set_data(html, platform::wrap_cf_html("<i>hé</i>")).ok());
  ASSERT_TRUE(clipboard().set_data(png, png_bytes).ok());
  clipboard().close();
  EXPECT_EQ(clipboard().owner(), kSession);

  const std::string xclip = "xclip -o -selection clipboard -t ";
  EXPECT_EQ(command_output(xclip + "UTF8_STRING"), "hé");
  // The inner quotes are for the shell, which would otherwise end the command at the semicolon.
  EXPECT_EQ(command_output(xclip + "'text/plain;charset=utf-8'"), "hé");
  EXPECT_EQ(command_output(xclip + "text/html"), "<i>hé</i>");
  EXPECT_EQ(command_output(xclip + "image/png"), large);
  const std::string targets = command_output(xclip + "TARGETS");
  for (const char* t : {"TARGETS", "UTF8_STRING", "text/html", "image/png"}) {
    EXPECT_NE(targets.find(t), std::string::npos) << t;
  }
}

TEST_F(X11ClipboardTest, APrivateWriteOffersThePasswordManagerHint) {
  const auto exclude = clipboard().register_format("ExcludeClipboardContentFromMonitorProcessing");
  ASSERT_TRUE(clipboard().open(kSession));
  ASSERT_TRUE(clipboard().empty().ok());
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, Bytes{'p', 0, 'w', 0, 0, 0}).ok());
  // The format marks the write as private. Its four zero bytes are not what clients see: they read
  // the word "secret" from the hint target.
  ASSERT_TRUE(clipboard().set_data(exclude, Bytes{0, 0, 0, 0}).ok());
  clipboard().close();

  const std::string xclip = "xclip -o -selection clipboard -t ";
  const std::string targets = command_output(xclip + "TARGETS");
  EXPECT_NE(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;
  EXPECT_EQ(command_output(xclip + "x-kde-passwordManagerHint"), "secret");
  // The hint only marks the copy; the text itself must still be served, or a private paste would
  // deliver nothing.
  EXPECT_EQ(command_output(xclip + "UTF8_STRING"), "pw");
}

// The count the paste's caret steps wait on: whole values fetched by other
// clients, not TARGETS, an INCR transfer once it is complete.
TEST_F(X11ClipboardTest, FetchesOfTheProgramsWritesAreCounted) {
  const auto png = clipboard().register_format("PNG");
  // Two full chunks and 3 bytes more, so the transfer needs several increments and a count per
  // increment would be noticed.
  const std::string large(kIncrChunkBytesForTest * 2 + 3, 'z');
  ASSERT_TRUE(clipboard().open(kSession));
  ASSERT_TRUE(clipboard().empty().ok());
  ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, Bytes{'o', 0, 'k', 0, 0, 0}).ok());
  ASSERT_TRUE(clipboard().set_data(png, bytes(large)).ok());
  clipboard().close();

  // Polls because the count may rise only after xclip has its data and has exited. It waits for at
  // least the wanted number and then demands exactly that number, so counting too much fails as
  // well.
  auto count_reaches = [this](std::uint64_t want) {
    const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
    while (clipboard().served_conversions() < want && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return clipboard().served_conversions() == want;
  };
  // Counts are compared with this starting value, so the test does not depend on fetches made
  // earlier.
  const std::uint64_t before = clipboard().served_conversions();
  const std::string xclip = "xclip -o -selection clipboard -t ";
  (void)command_output(xclip + "TARGETS");
  EXPECT_EQ(command_output(xclip + "UTF8_STRING"), "ok");
  EXPECT_TRUE(count_reaches(before + 1)) << "TARGETS is no fetch; the text is one";
  EXPECT_EQ(command_output(xclip + "image/png"), large);
  // One more than after the text, although the image went over in at least three pieces.
  EXPECT_TRUE(count_reaches(before + 2)) << "an INCR transfer counts once";
}

}  // namespace
}  // namespace pelta::testing
