// Tests of the secret handling of capture_text: each `secretHandling`, the
// stored kind and expiry, a copy again, favourites and the expiry pass.
#include <gtest/gtest.h>

#include "capture/capture_store.h"
#include "capture/secret_expiry.h"
#include "db/history.h"
#include "state/events.h"
#include "support/fake_core.h"

namespace pelta::capture {
namespace {

using std::chrono::milliseconds;

constexpr char kKey[] = "AKIAIOSFODNN7EXAMPLE";
constexpr std::int64_t kMinute = 60'000;

db::Settings with_handling(db::SecretHandling handling, std::uint32_t minutes = 5) {
  db::Settings settings = testing::recording_settings();
  settings.secret_handling = handling;
  settings.secret_lifetime_minutes = minutes;
  return settings;
}

TEST(SecretCapture, EachHandling) {
  struct Case {
    db::SecretHandling handling;
    std::string text;
    std::int64_t rows;
    std::string kind;               // "" = NULL
    std::int64_t expires_after_ms;  // -1 = NULL
  };
  const Case cases[] = {
      {db::SecretHandling::kSkip, kKey, 0, "", -1},
      {db::SecretHandling::kExpire, kKey, 1, "cloudKey", 5 * kMinute},
      {db::SecretHandling::kKeep, kKey, 1, "cloudKey", -1},
      {db::SecretHandling::kSkip, "an ordinary note", 1, "", -1},
      {db::SecretHandling::kExpire, "an ordinary note", 1, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(db::secret_handling_name(c.handling)) + " " + c.text);
    testing::FakeCore core(with_handling(c.handling));
    ASSERT_TRUE(capture_text(core.ctx(), c.text, {}, std::nullopt).ok());
    EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), c.rows);
    EXPECT_EQ(core.fakes().shell.event_count(app::kHistoryChanged), c.rows);
    if (c.rows == 0) continue;
    EXPECT_EQ(core.Text("SELECT secret_kind FROM entries"), c.kind);
    EXPECT_EQ(core.Count("SELECT coalesce(expires_at - created_at, -1) FROM entries"),
              c.expires_after_ms);
  }
}

TEST(SecretCapture, TheLifetimeComesFromTheSettingsAtCaptureTime) {
  testing::FakeCore core(with_handling(db::SecretHandling::kExpire, 1440));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  EXPECT_EQ(core.Count("SELECT expires_at - created_at FROM entries"), 1440 * kMinute);
}

TEST(SecretCapture, AFavouriteIsKeptAndACopyAgainDoesNotGiveItAnExpiry) {
  testing::FakeCore core(with_handling(db::SecretHandling::kExpire));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  const std::int64_t id = core.Count("SELECT id FROM entries");
  {
    std::lock_guard lock(core.state().db_mutex);
    ASSERT_TRUE(db::toggle_favorite(core.database(), id).ok());
  }
  EXPECT_EQ(core.Count("SELECT expires_at IS NULL FROM entries"), 1);
  core.fakes().clock.Advance(milliseconds(kMinute));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  EXPECT_EQ(core.Count("SELECT expires_at IS NULL AND favorite = 1 FROM entries"), 1);

  // Taking the mark away does not bring the expiry back: the item is now
  // an ordinary one, pruned by the ordinary limits.
  {
    std::lock_guard lock(core.state().db_mutex);
    ASSERT_TRUE(db::toggle_favorite(core.database(), id).ok());
  }
  core.fakes().clock.Advance(milliseconds(10 * kMinute));
  EXPECT_EQ(run_expiry_pass(core.ctx()), std::nullopt);
  EXPECT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 1);
}

TEST(SecretCapture, ACopyAgainRenewsTheExpiryOrKeepsTheSecretUnderKeep) {
  testing::FakeCore core(with_handling(db::SecretHandling::kExpire));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  core.fakes().clock.Advance(milliseconds(4 * kMinute));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  EXPECT_EQ(core.Count("SELECT expires_at - last_used_at FROM entries"), 5 * kMinute);

  {
    std::unique_lock lock(core.state().settings_mutex);
    core.state().settings.secret_handling = db::SecretHandling::kKeep;
  }
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  EXPECT_EQ(core.Count("SELECT expires_at IS NULL FROM entries"), 1);
  EXPECT_EQ(core.Text("SELECT secret_kind FROM entries"), "cloudKey");
}

TEST(SecretCapture, TheExpiryPassRemovesWhatIsDueAndNamesTheNextTime) {
  testing::FakeCore core(with_handling(db::SecretHandling::kExpire));
  ASSERT_TRUE(capture_text(core.ctx(), kKey, {}, std::nullopt).ok());
  core.fakes().clock.Advance(milliseconds(kMinute));
  ASSERT_TRUE(capture_text(core.ctx(), "4111 1111 1111 1111", {}, std::nullopt).ok());
  ASSERT_TRUE(capture_text(core.ctx(), "ordinary", {}, std::nullopt).ok());
  core.fakes().shell.ClearEvents();

  EXPECT_EQ(run_expiry_pass(core.ctx()), milliseconds(4 * kMinute));
  EXPECT_EQ(core.fakes().shell.event_count(app::kHistoryChanged), 0);

  core.fakes().clock.Advance(milliseconds(4 * kMinute));
  EXPECT_EQ(run_expiry_pass(core.ctx()), milliseconds(kMinute));
  EXPECT_EQ(core.Contents(), (std::vector<std::string>{"ordinary", "4111 1111 1111 1111"}));
  EXPECT_EQ(core.fakes().shell.event_count(app::kHistoryChanged), 1);

  // Every capture prunes, and the prune removes expired items too.
  core.fakes().clock.Advance(milliseconds(kMinute));
  ASSERT_TRUE(capture_text(core.ctx(), "another", {}, std::nullopt).ok());
  EXPECT_EQ(core.Contents(), (std::vector<std::string>{"another", "ordinary"}));
  EXPECT_EQ(run_expiry_pass(core.ctx()), std::nullopt);
}

TEST(SecretCapture, ExpiredSecretsLeaveNoTraceInTheDatabaseFiles) {
  testing::FakeCore core(with_handling(db::SecretHandling::kExpire));
  const std::string secret = "ghp_" + std::string("Fake0Tok3nValu5ForTest7ingOnlyX9Fake");
  ASSERT_TRUE(capture_text(core.ctx(), secret, {}, std::nullopt).ok());
  core.fakes().clock.Advance(milliseconds(5 * kMinute));
  run_expiry_pass(core.ctx());
  ASSERT_EQ(core.Count("SELECT COUNT(*) FROM entries"), 0);
  // The table, the log and free pages hold no copy. (The full-text index
  // keeps only trigram postings until its segments are merged; look for
  // the whole text.)
  for (const char* file : {"pelta.db", "pelta.db-wal"}) {
    const std::string bytes = testing::read_file(core.dir() / file);
    EXPECT_EQ(bytes.find(secret), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace pelta::capture
