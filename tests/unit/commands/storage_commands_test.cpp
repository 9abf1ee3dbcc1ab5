// History and snippet commands through the dispatcher: events follow a
// committed change, a rejected call changes nothing, database failures
// follow the error convention.
#include <gtest/gtest.h>

#include "support/running_app.h"

namespace pelta {
namespace {

using testing::read_file;

// Starts the app and then clears the events recorded so far, so history_events() counts only what
// the test's own commands caused. The tests run commands by name with JSON arguments and check
// three things against each other: the answer, the rows in the database and the number of
// "history-changed" events.
class StorageCommandsTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override {
    Start();
    fakes().shell.ClearEvents();
  }
  int history_events() { return fakes().shell.event_count("history-changed"); }
};

TEST_F(StorageCommandsTest, MisspelledKeyIsRejectedBeforeTheHandlerRuns) {
  // One plain entry and one favorite, so a clear of either kind would lower the count of 2.
  AddEntry("keep me", 1000);
  AddEntry("and me", 2000, /*favorite=*/true);

  auto cleared = Call("clear_history", R"({"include_favorites":true})");

  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.message(),
            "The command \u201cclear_history\u201d has no \u201cinclude_favorites\u201d argument.");
  EXPECT_EQ(Count("SELECT count(*) FROM entries"), 2);
  EXPECT_EQ(history_events(), 0);
}

TEST_F(StorageCommandsTest, ChangesEmitHistoryChangedAndReadsDoNot) {
  const auto id = AddEntry("hello world", 1000);
  const std::string by_id = R"({"id":)" + std::to_string(id) + "}";

  EXPECT_EQ(*Call("get_entry_text", by_id), "hello world");
  // The dumped text fixes the order of the keys too.
  EXPECT_EQ(Call("get_counts")->dump(), R"({"entries":1,"favorites":0,"snippets":0,"images":0})");
  EXPECT_EQ(history_events(), 0);

  // The answer is the new state, so two calls give true and then false, and each counts as a
  // change.
  EXPECT_EQ(*Call("toggle_favorite", by_id), true);
  EXPECT_EQ(*Call("toggle_favorite", by_id), false);
  EXPECT_EQ(history_events(), 2);

  EXPECT_TRUE(Call("delete_entry", by_id)->is_null());
  EXPECT_TRUE(Call("delete_entry", by_id)->is_null());  // already gone: still fine
  // Two toggles and two deletes. The second delete removed nothing but is announced all the same.
  EXPECT_EQ(history_events(), 4);

  // Unlike a delete, a toggle needs the row: without it the call fails and sends no event.
  auto missing = Call("toggle_favorite", by_id);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "That item no longer exists.");
  EXPECT_EQ(history_events(), 4);
}

TEST_F(StorageCommandsTest, SnippetLifecycleAnswersRecordsAndAnnouncesEachChange) {
  auto created = Call("create_snippet", R"({"name":"  Sig  ","content":"Best, {cursor}"})");
  ASSERT_TRUE(created.ok()) << created.message();
  // The spaces around the name are cut off before it is stored.
  EXPECT_EQ((*created)["name"], "Sig");
  const auto id = (*created)["id"].get<std::int64_t>();
  // Left without its closing brace, so that each call can add further arguments or just close it.
  const std::string key = R"({"id":)" + std::to_string(id);

  auto updated = Call("update_snippet", key + R"(,"name":"Sig","content":"Cheers"})");
  ASSERT_TRUE(updated.ok()) << updated.message();
  EXPECT_EQ((*updated)["content"], "Cheers");
  EXPECT_EQ((*Call("get_snippet", key + "}"))["content"], "Cheers");
  EXPECT_TRUE(Call("delete_snippet", key + "}").ok());
  EXPECT_EQ(Call("get_snippet", key + "}").message(), "That snippet no longer exists.");

  auto blank = Call("create_snippet", R"({"name":" ","content":"x"})");
  // A name of spaces only is empty once trimmed, and is refused as missing.
  EXPECT_EQ(blank.message(), "Snippet name is required.");
  // One event each for create, update and delete. The reads, the failed lookup and the refused
  // name add none.
  EXPECT_EQ(history_events(), 3);
}

TEST_F(StorageCommandsTest, DatabaseFailureIsReportedAndLogged) {
  // With the table renamed, the next query on it fails inside SQLite itself, so the whole error
  // path runs without a fake.
  ASSERT_TRUE(database().exec("ALTER TABLE entries RENAME TO entries_gone").ok());

  auto counts = Call("get_counts");

  ASSERT_FALSE(counts.ok());
  // With position 0, rfind matches only at the start of the message.
  EXPECT_EQ(counts.message().rfind("Database error: ", 0), 0u) << counts.message();
  const std::string detail = counts.message().substr(std::string("Database error: ").size());
  // The log must carry the same detail as the answer, behind its own lower-case prefix.
  EXPECT_NE(read_file(data_dir() / "pelta.log").find("database error: " + detail),
            std::string::npos);
}

TEST_F(StorageCommandsTest, SearchPagesComeBackInTheirJsonShape) {
  for (int i = 0; i < 3; ++i) AddEntry("item " + std::to_string(i), 1000 + i);

  auto page = Call("search", R"({"query":"","filter":"all","offset":0,"limit":2})");

  ASSERT_TRUE(page.ok()) << page.message();
  ASSERT_EQ((*page)["items"].size(), 2u);
  EXPECT_EQ((*page)["items"][0]["kind"], "entry");
  // The newest entry comes first: "item 2" was used at 1002. A page of two out of three leaves one
  // over, hence "hasMore".
  EXPECT_EQ((*page)["items"][0]["preview"], "item 2");
  EXPECT_EQ((*page)["hasMore"], true);
  // Parsed JSON here keeps its key order, so the first key can be checked.
  EXPECT_EQ(page->begin().key(), "items");
}

}  // namespace
}  // namespace pelta
