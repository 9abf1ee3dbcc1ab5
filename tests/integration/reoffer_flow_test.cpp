// The re-offer after the copying application exited, on the fake desktop
// with the real listener thread: a stored copy comes back on the clipboard
// (owned by the listener, not captured again); a copy that was not stored
// stays gone.
#include <gtest/gtest.h>

#include "clipboard/clipboard_access.h"
#include "paste/reoffer.h"
#include "rich/png_codec.h"
#include "support/listening_core.h"

namespace pelta {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ReofferFlowTest : public testing::ListeningCoreTest {
 public:
  // The listener as start-up runs it: a lost copy is offered again.
  void Start() {
    ListeningCoreTest::Start(
        [this](std::uint32_t lost) { paste::reoffer_lost_copy(core_.ctx(), lost); });
  }
  platform::FormatId Format(std::string_view name) { return fakes().clipboard.Format(name); }
};

TEST_F(ReofferFlowTest, AStoredTextComesBackWithItsRichFormsAndIsNotCapturedAgain) {
  Start();
  const std::string html = "Version:0.9\r\nStartHTML:0\r\n<b>kept</b>";
  fakes().clipboard.SetContents(editor_,
                                {{platform::kFormatUnicodeText, platform::FakeUtf16Text("kept")},
                                 {Format(capture::kFormatHtml), Bytes(html.begin(), html.end())}});
  Settle();
  ASSERT_EQ(core_.Contents(), (std::vector<std::string>{"kept"}));

  fakes().clipboard.SimulateOwnerExit();
  Settle();
  EXPECT_EQ(fakes().clipboard.Text(), "kept");
  EXPECT_EQ(fakes().clipboard.owner(), listener_->window());
  EXPECT_TRUE(fakes().clipboard.is_format_available(Format(capture::kFormatHtml)));
  EXPECT_EQ(core_.state().own_clipboard_seq.load(), fakes().clipboard.sequence_number());
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1);
  EXPECT_EQ(core_.log_count("offered again"), 1);
}

TEST_F(ReofferFlowTest, AStoredImageComesBackAsPngAndBitmap) {
  Start();
  rich::Image pixel{1, 1, {10, 20, 30, 255}};
  auto png = rich::encode_png(pixel);
  ASSERT_TRUE(png.ok());
  fakes().clipboard.SetContents(editor_, {{Format(capture::kFormatPng), png.value()}});
  Settle();
  ASSERT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1);
  fakes().clipboard.SimulateOwnerExit();
  Settle();
  EXPECT_TRUE(fakes().clipboard.is_format_available(Format(capture::kFormatPng)));
  EXPECT_TRUE(fakes().clipboard.is_format_available(platform::kFormatDib));
  EXPECT_EQ(fakes().clipboard.owner(), listener_->window());
}

TEST_F(ReofferFlowTest, CopiesThatWereNotStoredStayGone) {
  struct Case {
    const char* name;
    std::function<void(ReofferFlowTest&)> copy;
  };
  const Case cases[] = {
      {"marked private",
       [](ReofferFlowTest& t) {
         t.fakes().clipboard.SetContents(
             t.editor_, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("pw")},
                         {t.Format(capture::kFormatExcludeFromMonitor), {}}});
       }},
      {"recording paused",
       [](ReofferFlowTest& t) {
         t.core_.state().recording = false;
         t.fakes().clipboard.SetText(t.editor_, "paused");
       }},
      {"an older copy was stored, the lost one was not",
       [](ReofferFlowTest& t) {
         t.fakes().clipboard.SetText(t.editor_, "stored");
         t.Settle();
         t.core_.state().recording = false;
         t.fakes().clipboard.SetText(t.editor_, "not stored");
       }},
  };
  Start();
  for (const Case& c : cases) {
    core_.state().recording = true;
    c.copy(*this);
    Settle();
    fakes().clipboard.SimulateOwnerExit();
    Settle();
    EXPECT_FALSE(fakes().clipboard.Text().has_value()) << c.name;
    EXPECT_EQ(fakes().clipboard.owner(), platform::kNoWindow) << c.name;
  }
}

}  // namespace
}  // namespace pelta
