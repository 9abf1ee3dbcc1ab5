// Secrets copied while the listener runs: an expiring secret disappears at
// its exact millisecond through the listener's timer, with
// "history-changed"; a favourite keeps it; the timer follows the earliest
// item due and stops when nothing expires; no piece of an expired secret
// stays in the database files.
#include <gtest/gtest.h>

#include "db/history.h"
#include "platform/listener_host.h"
#include "state/events.h"
#include "support/file_fragments.h"
#include "support/listening_core.h"

namespace pelta {
namespace {

using std::chrono::milliseconds;

constexpr char kPassword[] = "Xk9#mPq2$LzR7w";
constexpr char kCard[] = "4111 1111 1111 1111";
constexpr milliseconds kFiveMinutes{5 * 60'000};

class SecretExpiryFlowTest : public testing::ListeningCoreTest {
 protected:
  void Copy(const std::string& text) {
    fakes().clipboard.SetText(editor_, text);
    Settle();
  }
  void Advance(milliseconds step) {
    fakes().clock.Advance(step);
    Settle();
  }
  std::optional<milliseconds> ExpiryTimer() {
    return fakes().listener_host.timer_period(platform::kSecretExpiryTimer);
  }
};

TEST_F(SecretExpiryFlowTest, AnExpiringSecretGoesAtItsExactMillisecond) {
  Start();
  EXPECT_EQ(ExpiryTimer(), std::nullopt) << "nothing expires yet";
  Copy(kPassword);
  Copy("plain words");
  ASSERT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 2);
  EXPECT_EQ(core_.Text("SELECT secret_kind FROM entries WHERE expires_at IS NOT NULL"), "password");
  EXPECT_EQ(ExpiryTimer(), kFiveMinutes);

  fakes().shell.ClearEvents();
  Advance(kFiveMinutes - milliseconds(1));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"plain words", kPassword}));
  EXPECT_EQ(fakes().shell.event_count(app::kHistoryChanged), 0);

  Advance(milliseconds(1));
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"plain words"});
  EXPECT_EQ(fakes().shell.event_count(app::kHistoryChanged), 1);
  EXPECT_EQ(ExpiryTimer(), std::nullopt) << "the timer stops when nothing is left to expire";
}

TEST_F(SecretExpiryFlowTest, AnExpiredSecretLeavesNoFragmentInTheDatabaseFiles) {
  Start();
  for (int i = 0; i < 10; ++i) Copy("plain words " + std::to_string(i));
  Copy(kPassword);
  Copy("more plain words");
  const auto files = testing::database_files(core_.state().db_path);
  ASSERT_FALSE(testing::fragments_left(kPassword, files).empty()) << "stored, it is found";
  Advance(kFiveMinutes);
  ASSERT_EQ(core_.Count("SELECT COUNT(*) FROM entries WHERE secret_kind IS NOT NULL"), 0);
  EXPECT_EQ(testing::fragments_left(kPassword, testing::database_files(core_.state().db_path)),
            std::set<std::string>{});
}

TEST_F(SecretExpiryFlowTest, TheTimerFollowsTheNextItemDueAndSparesFavourites) {
  Start();
  Copy(kPassword);
  Advance(milliseconds(60'000));
  Copy(kCard);
  EXPECT_EQ(ExpiryTimer(), kFiveMinutes - milliseconds(60'000));

  // Making the first one a favourite keeps it; the timer then serves the
  // card, which still goes at its own time.
  const std::int64_t password_id =
      core_.Count("SELECT id FROM entries WHERE secret_kind = 'password'");
  {
    std::lock_guard lock(core_.state().db_mutex);
    ASSERT_TRUE(db::toggle_favorite(core_.database(), password_id).ok());
  }
  Advance(kFiveMinutes - milliseconds(60'000));
  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{kCard, kPassword}));
  EXPECT_EQ(ExpiryTimer(), milliseconds(60'000));
  Advance(milliseconds(60'000));
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{kPassword});
  EXPECT_EQ(ExpiryTimer(), std::nullopt);
}

TEST_F(SecretExpiryFlowTest, ItemsDueWhileAsleepGoOnResume) {
  Start();
  Copy(kPassword);
  // The machine sleeps: wall time moves on, the monotonic timer does not.
  fakes().clock.SetNowUnixMs(fakes().clock.now_unix_ms() + kFiveMinutes.count() * 2);
  fakes().listener_host.SimulatePowerResume();
  Settle();
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries"), 0);
}

}  // namespace
}  // namespace pelta
