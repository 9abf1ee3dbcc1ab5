// ItemTest and PageIds: the per-item word tests and the page's id list.
#include "db/search_item.h"

#include <algorithm>
#include <optional>

#include "db/search_query.h"
#include "db/unicode.h"

namespace pelta::db::search_internal {

// Rows pass through ItemTest, and the ids it accepts go in display order to PageIds, which cuts
// out the page and reads the full columns for those ids alone. Sorting by count puts the word most
// likely to fail first, so most rejected rows cost one test. A matcher is required whenever there
// is a long word.
ItemTest::ItemTest(std::unique_ptr<TrigramMatcher> matcher, std::vector<WordTest> words)
    : matcher_(std::move(matcher)), words_(std::move(words)) {
  std::stable_sort(words_.begin(), words_.end(),
                   [](const WordTest& a, const WordTest& b) { return a.count < b.count; });
}

bool ItemTest::matches(const Statement& row, int column) {
  // The type first: reading the text converts a number in place.
  const bool is_text = row.column_type(column) == SQLITE_TEXT;
  const std::string_view text = row.column_view(column);
  std::optional<std::string_view> lowerable;  // fold_contains' view of the text
  for (const WordTest& word : words_) {
    if (word.long_word) {
      if (!matcher_->matches(text, word.needle)) return false;
      continue;
    }
    // The UTF-8 check runs at most once per row, when the first short word is reached. Non-text or
    // invalid values are tested as empty.
    if (!lowerable) lowerable = is_text && is_valid_utf8(text) ? text : std::string_view();
    if (!lower_contains(*lowerable, word.needle)) return false;
  }
  return true;
}

bool PageIds::add(std::int64_t id) {
  if (skipped_ < offset_) {
    ++skipped_;
    return true;
  }
  // With offset 2 and limit 3, two ids are skipped, three kept, and the sixth sets has_more.
  if (ids_.size() == limit_) {
    has_more_ = true;
    return false;
  }
  ids_.push_back(id);
  return true;
}

Status PageIds::fill(Database& db, SearchPage& page) const {
  auto details =
      db.prepare("SELECT " + std::string(kEntryColumns) + " FROM entries e WHERE e.id = ?1");
  if (!details.ok()) return details.error();
  // Items are gathered here first, so a failure midway leaves the page untouched.
  std::vector<EntryResult> entries;
  for (std::int64_t id : ids_) {
    auto row = details->bind(1, id).step();
    if (!row.ok()) return row.error();
    if (!*row) return MakeError("item vanished during the search");
    entries.push_back(read_entry(*details));
    sqlite3_reset(details->raw());
  }
  for (auto& entry : entries) page.items.push_back(std::move(entry));
  page.has_more = has_more_;
  return {};
}

}  // namespace pelta::db::search_internal
