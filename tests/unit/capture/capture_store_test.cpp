// Tests of capture_text and capture_image against a real database file:
// upsert semantics, rich forms, prune inside the transaction, failures and
// notices.
#include "capture/capture_store.h"

#include <gtest/gtest.h>

#include "app/retention.h"
#include "rich/png_codec.h"
#include "state/events.h"
#include "support/fake_core.h"
#include "support/file_fragments.h"

namespace pelta::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Takes the length from the view, so a literal is converted without its terminating zero.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// GoogleTest builds a new fixture object for each test, so every test starts with its own FakeCore
// and no entries from another.
class CaptureStoreTest : public ::testing::Test {
 protected:
  testing::FakeCore core_;
};

// Nothing is trimmed: two spaces, five letters, one space, a carriage return and a line feed make
// 10 characters. The line break at the end does not begin a second line, so the line count is 1.
TEST_F(CaptureStoreTest, StoresTheTextExactlyWithItsCounts) {
  ASSERT_TRUE(capture_text(core_.ctx(), "  hello \r\n", {}, std::nullopt).ok());
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"  hello \r\n"});
  EXPECT_EQ(core_.Count("SELECT char_count FROM entries"), 10);
  EXPECT_EQ(core_.Count("SELECT line_count FROM entries"), 1);
  EXPECT_EQ(core_.Text("SELECT hash FROM entries").size(), 64u);
  EXPECT_EQ(core_.Count("SELECT created_at = last_used_at FROM entries"), 1);
}

TEST_F(CaptureStoreTest, ACopyAgainReplacesFormsAndKeepsTheRest) {
  RichForms browser{bytes("<b>x</b>"), bytes("{\\rtf1}"), std::nullopt};
  ASSERT_TRUE(capture_text(core_.ctx(), "x", browser, "/usr/bin/firefox").ok());
  // formats is a bit mask. The web form alone gives 4 further down, so HTML and RTF together
  // account for 3. entry_data holds one row for each form.
  EXPECT_EQ(core_.Count("SELECT formats FROM entries"), 3);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entry_data"), 2);
  const auto created = core_.Count("SELECT created_at FROM entries");

  // Moving the clock makes the second copy tell the two times apart: created_at must stay, and
  // last_used_at must be 1000 ms later.
  core_.fakes().clock.Advance(std::chrono::milliseconds(1000));
  // The same text updates the existing row. Forms are replaced even by none, since they describe
  // the latest copy, but a missing source does not erase a known one.
  ASSERT_TRUE(capture_text(core_.ctx(), "x", {}, std::nullopt).ok());
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1);
  EXPECT_EQ(core_.Count("SELECT formats FROM entries"), 0);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entry_data"), 0) << "a plain copy drops the forms";
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries"), "/usr/bin/firefox")
      << "a copy without source keeps the old one";
  EXPECT_EQ(core_.Count("SELECT created_at FROM entries"), created);
  EXPECT_EQ(core_.Count("SELECT last_used_at - created_at FROM entries"), 1000);

  RichForms web_only{std::nullopt, std::nullopt, Bytes{0, 1, 2}};
  ASSERT_TRUE(capture_text(core_.ctx(), "x", web_only, "/usr/bin/chromium").ok());
  EXPECT_EQ(core_.Count("SELECT formats FROM entries"), 4);
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries"), "/usr/bin/chromium");
  // The three bytes begin with a zero. For a blob, length counts every byte, so 3 shows that the
  // data was not cut off there.
  EXPECT_EQ(core_.Count("SELECT length(data) FROM entry_data WHERE format = 'web'"), 3);
}

// The listener remembers this id for the re-offer after the owner exits:
// it must be the row the copy went to, not merely the newest one.
TEST_F(CaptureStoreTest, ReturnsTheRowTheCopyWentToOrNothingForASkippedSecret) {
  // The content is pasted straight into the SQL, so it works only for texts without a single
  // quote.
  const auto id_of = [this](const std::string& content) {
    return core_.Count("SELECT id FROM entries WHERE content = '" + content + "'");
  };
  auto first = capture_text(core_.ctx(), "first", {}, std::nullopt);
  // The steps of 1 ms give each capture its own time, so "second" really is the newer row before
  // "first" is copied again.
  core_.fakes().clock.Advance(std::chrono::milliseconds(1));
  auto second = capture_text(core_.ctx(), "second", {}, std::nullopt);
  core_.fakes().clock.Advance(std::chrono::milliseconds(1));
  auto again = capture_text(core_.ctx(), "first", {}, std::nullopt);
  ASSERT_TRUE(first.ok() && second.ok() && again.ok());
  EXPECT_EQ(*first, id_of("first"));
  EXPECT_EQ(*second, id_of("second"));
  EXPECT_EQ(*again, id_of("first")) << "a copy again raises the same row";

  {
    std::unique_lock lock(core_.state().settings_mutex);
    core_.state().settings.secret_handling = db::SecretHandling::kSkip;
  }
  // The result has three outcomes: an error, a row id, or success without an id. A skipped secret
  // is the last, so callers must test the optional before using it.
  auto skipped = capture_text(core_.ctx(), "Xk9#mPq2$LzR7w", {}, std::nullopt);
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(*skipped, std::nullopt);

  // One pixel needs four bytes, in the order red, green, blue, alpha. The image is encoded for
  // real because capture_image decodes what it is given.
  rich::Image pixel{1, 1, {1, 2, 3, 255}};
  auto png = rich::encode_png(pixel);
  ASSERT_TRUE(png.ok());
  auto image = capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, png.value(), {});
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(*image, core_.Count("SELECT id FROM entries WHERE kind = 'image'"));
}

// The limit of 100 meets 101 captures, so the last one pushes out exactly the first. Deleting the
// row is not enough, as pieces of its text can stay in the index until that is merged.
TEST_F(CaptureStoreTest, PrunesInsideTheCaptureAndTheRetentionPassMergesItsTextOut) {
  {
    std::unique_lock lock(core_.state().settings_mutex);
    core_.state().settings.max_entries = 100;
  }
  // Signs no other item holds, so a piece of it in the files is its own.
  const std::string first = "Vx8%Kq3&Zw6!Jp1";
  ASSERT_TRUE(capture_text(core_.ctx(), first, {}, std::nullopt).ok());
  for (int i = 0; i < 100; ++i) {
    // Each item is newer than the one before, which makes the first text the oldest and thus the
    // one to be pruned.
    core_.fakes().clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(capture_text(core_.ctx(), "item " + std::to_string(i), {}, std::nullopt).ok());
  }
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 100);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries WHERE content = '" + first + "'"), 0);
  // The capture left the merge to the retention pass, which owes it.
  EXPECT_TRUE(core_.state().index_merge_owed);
  // The pass has to clear the flag as well as do the merge, otherwise the work would count as owed
  // forever.
  app::run_retention_pass(core_.ctx());
  EXPECT_FALSE(core_.state().index_merge_owed);
  // Searches the database files themselves, not the tables, for pieces of the pruned text; an
  // empty set means that none can be read there any more.
  EXPECT_EQ(pelta::testing::fragments_left(
                first, pelta::testing::database_files(core_.dir() / "pelta.db")),
            std::set<std::string>{});
}

TEST_F(CaptureStoreTest, ADatabaseFailureStoresNothingAndSendsNoEvent) {
  ASSERT_TRUE(capture_text(core_.ctx(), "kept", {}, std::nullopt).ok());
  // A temporary trigger exists only on the connection that created it, so it is made on the one
  // the captures use. ABORT undoes just the failing statement and leaves the transaction open, so
  // capture_text itself has to roll back the rest.
  ASSERT_TRUE(core_.database()
                  .exec("CREATE TEMP TRIGGER fail_forms BEFORE INSERT ON entry_data BEGIN "
                        "SELECT RAISE(ABORT, 'disk on fire'); END;")
                  .ok());
  core_.fakes().shell.ClearEvents();
  // The HTML form is needed here: a plain text writes nothing to entry_data and would not set off
  // the trigger.
  auto stored = capture_text(core_.ctx(), "lost", {bytes("<i>"), {}, {}}, std::nullopt);
  EXPECT_FALSE(stored.ok());
  EXPECT_EQ(stored.message(), "Database error: disk on fire");
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"kept"}) << "rolled back whole";
  // The events were cleared after "kept" was stored, so a count of 0 covers the failed capture
  // alone.
  EXPECT_EQ(core_.fakes().shell.event_count(app::kHistoryChanged), 0);
  EXPECT_EQ(core_.log_count("capture not saved: database error: disk on fire"), 1);

  rich::Image image{1, 1, {1, 2, 3, 255}};
  auto png = rich::encode_png(image);
  ASSERT_TRUE(png.ok());
  // An image always writes to entry_data, so the same trigger stops it. Its log line starts
  // differently, which lets the two failures be counted apart.
  EXPECT_FALSE(capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, png.value(), {}).ok());
  EXPECT_EQ(core_.log_count("image not saved: database error: disk on fire"), 1);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 1);
}

TEST_F(CaptureStoreTest, ImagesStoreThePngAndAThumbnail) {
  // The raw pixels take 1920 × 1080 × 4 = 8,294,400 bytes. byte_size below must be the size of the
  // PNG, not this number.
  rich::Image image{1920, 1080, Bytes(1920u * 1080u * 4u, 0x80)};
  auto png = rich::encode_png(image);
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(
      capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, png.value(), "/bin/shot").ok());
  // The two escaped bytes are the UTF-8 form of ×. The space after them also ends the hex escape,
  // which would otherwise run on into the digits of the height.
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"Image 1920 \xC3\x97 1080"});
  EXPECT_EQ(core_.Text("SELECT kind || ' ' || width || ' ' || height FROM entries"),
            "image 1920 1080");
  EXPECT_EQ(core_.Count("SELECT byte_size FROM entries"),
            static_cast<std::int64_t>(png.value().size()));
  EXPECT_EQ(core_.Count("SELECT data = (SELECT data FROM entry_data WHERE format = 'png') FROM "
                        "entry_data WHERE format = 'png'"),
            1);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entry_data WHERE format = 'thumb'"), 1);
}

// Damaged data is nothing the user can act on, so it gets a log line but no notice, unlike an
// image that is too large.
TEST_F(CaptureStoreTest, UndecodableImagesAreOnlyLogged) {
  EXPECT_FALSE(capture_image(core_.ctx(), rich::ClipboardImageKind::kPng,
                             bytes("not a png at all!!!!!!"), {})
                   .ok());
  EXPECT_EQ(core_.log_count("image skipped: damaged image data"), 1);
  EXPECT_EQ(core_.state().notice.get(), std::nullopt);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 0);
}

TEST_F(CaptureStoreTest, OversizedNoticesAndLogLines) {
  // The size is worked out at two bytes per character: 2,400,002 bytes divided by 1,048,576 is
  // about 2.29, shown as 2.3 MB.
  EXPECT_EQ(oversized_text_notice(1'200'001),
            "Skipped a very large copy (2.3 MB). Items over 1 million characters aren't saved.");
  // Without a byte size the notice names the limit of 40 megapixels; with one it names the limit
  // of 20 MB.
  EXPECT_EQ(oversized_image_notice(std::nullopt),
            "Skipped a very large image. Images over 40 megapixels aren't saved.");
  EXPECT_EQ(oversized_image_notice(25 * 1024 * 1024),
            "Skipped a very large image (25 MB). Images over 20 MB aren't saved.");

  // One byte over 20 × 1024 × 1024 = 20,971,520. The notice rounds this to 20 MB, while the log
  // keeps the exact number.
  report_oversized_image(core_.ctx(), 20'971'521);
  EXPECT_EQ(core_.log_count("image skipped: too large (Some(20971521) bytes)"), 1);
  EXPECT_EQ(core_.state().notice.get(),
            "Skipped a very large image (20 MB). Images over 20 MB aren't saved.");
  report_oversized_image(core_.ctx(), std::nullopt);
  EXPECT_EQ(core_.log_count("image skipped: too large (None bytes)"), 1);
  EXPECT_GE(core_.fakes().shell.event_count(app::kStatusChanged), 2);

  // An 8,000 × 5,001 PNG header is refused before any decoding.
  Bytes header = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                  'R',  0,   0,   0x1F, 0x40, 0,    0,    0x13, 0x89, 8, 6, 0,  0,   0};
  // The header gives a width of 0x1F40 = 8000 and a height of 0x1389 = 5001, so 40,008,000 pixels,
  // just over the limit. The data ends after the header fields, so a decoder would have called it
  // damaged; the "too large" line shows that the size was checked first.
  EXPECT_FALSE(capture_image(core_.ctx(), rich::ClipboardImageKind::kPng, header, {}).ok());
  // The count is 2 because the direct report without a size, further up, wrote the same line.
  EXPECT_EQ(core_.log_count("image skipped: too large (None bytes)"), 2);
}

}  // namespace
}  // namespace pelta::capture
