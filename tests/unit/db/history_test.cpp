// History store: pruning boundaries and the single-item and whole-history
// commands with their messages.
#include "db/history.h"

#include <gtest/gtest.h>

#include "db/prune.h"
#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

// The clock handed to the prunes below. It is fixed, so cut-offs do not depend on the day the
// tests run. Rows at small times such as 0 or 100 are thus decades old, and an age limit of even
// one day would take them unless they are favourites; the tests of other limits therefore leave
// the age limit off.
constexpr std::int64_t kNow = 1'700'000'000'000;

class PruneTest : public DbTest {
 protected:
  // A failed prune gives -1, a count no expected value uses, because EXPECT_TRUE records the
  // failure without leaving the test. The value is read only after ok().
  std::int64_t prune(RetentionLimits limits) {
    auto removed = prune_history(db(), limits, kNow);
    EXPECT_TRUE(removed.ok()) << removed.message();
    return removed.ok() ? *removed : -1;
  }
  // The text goes into the statement as it stands, so it must be a whole SQL condition. "1" holds
  // for every row and "0" for none.
  std::int64_t count(const std::string& where = "1") {
    return query_int(db(), "SELECT count(*) FROM entries WHERE " + where);
  }
};

TEST_F(PruneTest, AgeCutOffIsExactToTheMillisecond) {
  // One day before kNow. The row exactly at this time has to stay and the one a millisecond older
  // has to go, so the comparison in the prune must be strict.
  const std::int64_t cutoff = kNow - kMillisecondsPerDay;
  insert_entry(db(), Entry("at cutoff").at(cutoff));
  insert_entry(db(), Entry("one ms older").at(cutoff - 1));
  insert_entry(db(), Entry("old favourite").at(0).fav());
  // Zero days turns the age limit off. Read as "keep nothing older than now", it would remove both
  // ordinary rows here.
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 0, .max_images = 10}), 0);
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 1, .max_images = 10}), 1);
  EXPECT_EQ(count("content = 'one ms older'"), 0);
  EXPECT_EQ(count(), 2);
}

TEST_F(PruneTest, ImageLimitSparesFavouritesAndRecentImages) {
  // Times 0 to 11, twelve ordinary images against a limit of ten, so those at 0 and 1 go. The
  // favourites at -1 are older still: if they counted or could be taken, the result would differ
  // from 2.
  for (int i = 0; i < 12; ++i) insert_entry(db(), Entry("img").at(i).image());
  for (int i = 0; i < 3; ++i) {
    insert_entry(db(), Entry("fav").at(-1).fav().image());
  }
  // The oldest row of all, but a text: the image limit must pass it by, and 16 rows in total stay
  // far below the item limit.
  insert_entry(db(), Entry("text").at(-5));
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 0, .max_images = 10}), 2);
  EXPECT_EQ(count("kind = 'image' AND favorite = 0 AND last_used_at < 2"), 0);
  EXPECT_EQ(count("favorite = 1"), 3);
  EXPECT_EQ(count("kind = 'text'"), 1);

  // A file without the kind index (older or repaired) prunes the same rows.
  ASSERT_TRUE(db().exec("DROP INDEX entries_kind_recent").ok());
  // Images 2 to 11 are left from the first prune. Three more make thirteen, so 2, 3 and 4 go and
  // ten remain.
  for (int i = 20; i < 23; ++i) insert_entry(db(), Entry("img").at(i).image());
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 0, .max_images = 10}), 3);
  EXPECT_EQ(count("kind = 'image' AND favorite = 0 AND last_used_at < 5"), 0);
  EXPECT_EQ(count("kind = 'image' AND favorite = 0"), 10);
}

TEST_F(PruneTest, CountLimitTakesOldestFirstWithTiesByIdAndCountsImages) {
  // Older than the texts at 5, so it is the first to go: with 100 texts it makes 101 ordinary
  // items against 100. A single image is well within the image limit, so only the item limit can
  // have removed it. The twenty favourites at time 0 neither count nor go.
  const auto oldest_image = insert_entry(db(), Entry("i").at(1).image());
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(insert_entry(db(), Entry("t").at(5)));
  for (int i = 0; i < 20; ++i) insert_entry(db(), Entry("f").at(0).fav());
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 0, .max_images = 10}), 1);
  EXPECT_EQ(count("id = " + std::to_string(oldest_image)), 0);
  // Equal times: the smaller id is older and goes first.
  EXPECT_EQ(prune({.max_entries = 98, .retention_days = 0, .max_images = 10}), 2);
  EXPECT_EQ(count("id IN (" + std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + ")"), 0);
  EXPECT_EQ(count("favorite = 1"), 20);
}

TEST_F(PruneTest, RunsInsideTheCallersTransactionAndRollsBackWithIt) {
  for (int i = 0; i < 5; ++i) insert_entry(db(), Entry("t").at(i));
  {
    // Never committed, so leaving the block undoes the prune. Five rows afterwards show that
    // prune_history did not commit on its own inside a transaction the caller had opened.
    Transaction transaction(db(), Transaction::Kind::kDeferred);
    ASSERT_TRUE(transaction.begun().ok());
    auto removed =
        prune_history(db(), {.max_entries = 2, .retention_days = 0, .max_images = 10}, kNow);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(*removed, 3);
  }  // rolled back
  EXPECT_EQ(count(), 5);
}

// Each limit's count decides whether its DELETE runs; the boundaries where
// the count and the ordered DELETE could disagree: favourites inside the
// whole count, favourite images inside the image count, exactly at a limit.
TEST_F(PruneTest, LimitsAtAndAroundTheirCountsDeleteExactlyTheSurplus) {
  struct Case {
    const char* name;
    int texts;       // non-favourite texts at times 100, 101, …
    int images;      // non-favourite images at times 0, 1, …
    int fav_texts;   // favourite texts at time -10
    int fav_images;  // favourite images at time -10
    RetentionLimits limits;
    std::int64_t removed;
    // Evaluated before the prune as well as after it, so it may name rows only by what stays true
    // of them, such as kind and time. Ids would not do, as the rows are inserted anew for each
    // case.
    const char* gone;  // the rows expected gone, as a WHERE clause
  };
  // The last case shows both limits at work: of four images against two, those at 0 and 1 go; five
  // texts and two images are then seven against six, so the image at 2 goes too, three in all.
  // Taking the item limit first would remove the same three.
  const Case cases[] = {
      {"items exactly at the limit", 8, 2, 5, 0, {.max_entries = 10, .max_images = 10}, 0, "0"},
      {"one item over, oldest is an image",
       9,
       2,
       5,
       0,
       {.max_entries = 10, .max_images = 10},
       1,
       "kind = 'image' AND last_used_at = 0"},
      {"favourites alone exceed the limit",
       0,
       0,
       120,
       3,
       {.max_entries = 100, .max_images = 10},
       0,
       "0"},
      {"images exactly at the limit", 0, 10, 0, 0, {.max_entries = 100, .max_images = 10}, 0, "0"},
      {"favourite images push the count over",
       1,
       10,
       0,
       4,
       {.max_entries = 100, .max_images = 10},
       0,
       "0"},
      {"one image over beside favourite images",
       0,
       11,
       0,
       4,
       {.max_entries = 100, .max_images = 10},
       1,
       "kind = 'image' AND last_used_at = 0"},
      {"both limits over",
       5,
       4,
       1,
       1,
       {.max_entries = 6, .max_images = 2},
       3,
       "favorite = 0 AND last_used_at IN (0, 1, 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db().exec("DELETE FROM entries").ok());
    for (int i = 0; i < c.texts; ++i) insert_entry(db(), Entry("t").at(100 + i));
    for (int i = 0; i < c.images; ++i) insert_entry(db(), Entry("i").at(i).image());
    for (int i = 0; i < c.fav_texts; ++i) insert_entry(db(), Entry("f").at(-10).fav());
    for (int i = 0; i < c.fav_images; ++i) insert_entry(db(), Entry("g").at(-10).fav().image());
    const std::int64_t before = count();
    // Counted before the prune to prove that the clause matches as many rows as should go. With
    // none of them left afterwards and the total down by the same number, exactly those rows went
    // and no others.
    const std::int64_t gone = count(c.gone);
    EXPECT_EQ(prune(c.limits), c.removed);
    EXPECT_EQ(gone, c.removed);
    EXPECT_EQ(count(c.gone), 0);
    EXPECT_EQ(count(), before - c.removed);
  }
}

TEST_F(PruneTest, ExpiryTakesDueNonFavouritesOnly) {
  const auto due = insert_entry(db(), Entry("due").at(1));
  const auto later = insert_entry(db(), Entry("later").at(2));
  const auto favourite = insert_entry(db(), Entry("favourite").at(3).fav());
  insert_entry(db(), Entry("plain").at(4));
  ASSERT_TRUE(
      db().exec("UPDATE entries SET expires_at = 500 WHERE id = " + std::to_string(due) +
                "; UPDATE entries SET expires_at = 900 WHERE id = " + std::to_string(later) +
                "; UPDATE entries SET expires_at = 100 WHERE id = " + std::to_string(favourite))
          .ok());
  // The favourite's earlier time is not the next expiry.
  EXPECT_EQ(next_expiry(db()).value(), std::optional<std::int64_t>(500));
  // The expiry time itself is already due: 499 leaves the row set to 500, and 500 takes it. The
  // favourite's time of 100 has passed in both calls, yet it stays.
  EXPECT_EQ(*delete_expired(db(), 499), 0);
  EXPECT_EQ(*delete_expired(db(), 500), 1);
  EXPECT_EQ(count("id = " + std::to_string(due)), 0);
  EXPECT_EQ(next_expiry(db()).value(), std::optional<std::int64_t>(900));
  // The prune runs the same expiry (its clock is far past 900).
  EXPECT_EQ(prune({.max_entries = 100, .retention_days = 0, .max_images = 10}), 1);
  EXPECT_EQ(next_expiry(db()).value(), std::nullopt);
  // The favourite, whose expiry time has long passed, and the plain row, which has none.
  EXPECT_EQ(count(), 2);
}

TEST_F(DbTest, ItemCommandsAndTheirMessages) {
  const auto text = insert_entry(db(), Entry("full text").at(1));
  const auto image = insert_entry(db(), Entry("Image 2 × 2").at(2).image());

  EXPECT_EQ(*get_entry_text(db(), text), "full text");
  EXPECT_EQ(get_entry_text(db(), image).message(), "That item has no text (it may be an image).");
  // An unknown id gives the same message as an image, so a caller cannot tell the two apart by it.
  EXPECT_EQ(get_entry_text(db(), 999).message(), "That item has no text (it may be an image).");

  EXPECT_EQ(*toggle_favorite(db(), text), true);
  EXPECT_EQ(*toggle_favorite(db(), text), false);
  EXPECT_EQ(toggle_favorite(db(), 999).message(), "That item no longer exists.");

  EXPECT_TRUE(delete_entry(db(), image).ok());
  // Deleting an item that is already gone succeeds, unlike toggle_favorite, which reports a
  // missing item as an error.
  EXPECT_TRUE(delete_entry(db(), image).ok());
  auto counts = get_counts(db());
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(to_json(*counts).dump(), R"({"entries":1,"favorites":0,"snippets":0,"images":0})");
}

TEST_F(DbTest, ClearHistoryWithAndWithoutFavourites) {
  EXPECT_EQ(to_json(*get_counts(db())).dump(),
            R"({"entries":0,"favorites":0,"snippets":0,"images":0})");
  insert_entry(db(), Entry("fav").at(1).fav());
  EXPECT_EQ(*clear_history(db(), false), 0);
  insert_entry(db(), Entry("plain").at(2));
  insert_entry(db(), Entry("pic").at(3).image());
  // A snippet is not part of the history: its count must still be 1 after both clears, even the
  // one that takes favourites.
  ASSERT_TRUE(db().exec("INSERT INTO snippets(name, content, created_at, updated_at) "
                        "VALUES ('s', 'x', 1, 1)")
                  .ok());
  EXPECT_EQ(to_json(*get_counts(db())).dump(),
            R"({"entries":3,"favorites":1,"snippets":1,"images":1})");
  // The result is the number of rows removed: first the plain text and the image, then the
  // favourite alone.
  EXPECT_EQ(*clear_history(db(), false), 2);
  EXPECT_EQ(*clear_history(db(), true), 1);
  EXPECT_EQ(to_json(*get_counts(db())).dump(),
            R"({"entries":0,"favorites":0,"snippets":1,"images":0})");
}

TEST_F(DbTest, FailingStatementFollowsTheDatabaseErrorConvention) {
  // With the table gone, a read and a delete must both fail with the same prefix followed by
  // SQLite's own words.
  ASSERT_TRUE(db().exec("DROP TRIGGER entries_ad; DROP TABLE entries_fts; DROP TABLE entry_data; "
                        "DROP TABLE entries")
                  .ok());
  auto counts = get_counts(db());
  ASSERT_FALSE(counts.ok());
  EXPECT_EQ(counts.message(), "Database error: no such table: entries");
  EXPECT_EQ(delete_entry(db(), 1).message(), "Database error: no such table: entries");
}

}  // namespace
}  // namespace pelta::db::testing
