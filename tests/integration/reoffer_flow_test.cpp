// The re-offer after the copying application exited, on the fake desktop
// with the real listener thread: a stored copy comes back on the clipboard
// (owned by the listener, not captured again); a copy that was not stored,
// and a secret whose time has come, stay gone.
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

// With secretHandling "skip" the secret is not stored; its owner leaving
// must not bring back the item copied before it.
TEST_F(ReofferFlowTest, ASkippedSecretStaysGoneAndBringsBackNoOlderItem) {
  {
    std::unique_lock lock(core_.state().settings_mutex);
    core_.state().settings.secret_handling = db::SecretHandling::kSkip;
  }
  Start();
  fakes().clipboard.SetText(editor_, "older item");
  Settle();
  fakes().clipboard.SetText(editor_, "Xk9#mPq2$LzR7w");
  Settle();
  ASSERT_EQ(core_.Contents(), std::vector<std::string>{"older item"});

  fakes().clipboard.SimulateOwnerExit();
  Settle();
  EXPECT_FALSE(fakes().clipboard.Text().has_value());
  EXPECT_EQ(fakes().clipboard.owner(), platform::kNoWindow);
  EXPECT_EQ(core_.log_count("offered again"), 0);
}

// The secret's time came but the pass that removes it failed (here a
// trigger refuses the delete, as a busy database would): its row is still
// there when its owner exits, yet it must not come back.
TEST_F(ReofferFlowTest, AnExpiredSecretIsNotOfferedAgain) {
  Start();
  fakes().clipboard.SetText(editor_, "Xk9#mPq2$LzR7w");
  Settle();
  const std::int64_t due = core_.Count("SELECT expires_at FROM entries");
  ASSERT_GT(due, 0);
  {
    std::lock_guard lock(core_.state().db_mutex);
    ASSERT_TRUE(core_.database()
                    .exec("CREATE TEMP TRIGGER no_delete BEFORE DELETE ON entries BEGIN "
                          "SELECT RAISE(ABORT, 'database is busy'); END;")
                    .ok());
  }

  fakes().clock.SetNowUnixMs(due);
  fakes().clipboard.SimulateOwnerExit();
  Settle();
  ASSERT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1) << "the expiry pass failed";
  EXPECT_FALSE(fakes().clipboard.Text().has_value());
  EXPECT_EQ(fakes().clipboard.owner(), platform::kNoWindow);
  EXPECT_EQ(core_.log_count("offered again"), 0);
}

}  // namespace
}  // namespace pelta
