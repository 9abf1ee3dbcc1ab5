// The recency walk: items in display order, each tested against the long
// words (with the index's own folding) and the short words (with
// fold_contains' lower-casing), stopping as soon as the page is full.
#include "db/search_walk.h"

#include <string>
#include <vector>

#include "db/trigram_match.h"
#include "db/unicode.h"

namespace pelta::db::search_internal {
namespace {

// At least `threshold` items match the expression?
Result<bool> expression_is_frequent(Database& db, const std::string& expression,
                                    std::int64_t threshold) {
  auto statement = db.prepare(
      "SELECT count(*) FROM (SELECT 1 FROM entries_fts WHERE entries_fts MATCH ?1 LIMIT ?2)");
  if (!statement.ok()) return statement.error();
  auto row = statement->bind(1, expression).bind(2, threshold).step();
  if (!row.ok()) return row.error();
  return *row && statement->column_int64(0) >= threshold;
}

// fold_contains(content, needle) for one row of the walk.
bool short_word_matches(const Statement& row, int column, const std::string& needle) {
  std::string_view haystack;
  if (row.column_type(column) == SQLITE_TEXT) {
    haystack = row.column_view(column);
    if (!is_valid_utf8(haystack)) haystack = {};
  }
  return lower_contains(haystack, needle);
}

enum class WalkOutcome { kDone, kGaveUp };

Result<WalkOutcome> walk(Database& db, const SearchRequest& request, const QueryPlan& plan,
                         TrigramMatcher* matcher, const std::vector<std::string>& phrases,
                         std::int64_t budget, SearchPage& page) {
  // The walk reads only what the test needs; the listed columns are read
  // for the items of the page alone, within the same read transaction.
  const std::string sql = "SELECT e.id, e.content FROM entries e WHERE 1 = 1" +
                          std::string(filter_clause(request.filter)) +
                          " ORDER BY e.last_used_at DESC, e.id DESC";
  auto statement = db.prepare(sql);
  if (!statement.ok()) return statement.error();
  const std::uint32_t limit = effective_limit(request.limit);
  std::vector<std::int64_t> found;
  bool has_more = false;
  std::int64_t skipped = 0;
  std::int64_t tested = 0;
  while (true) {
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    if (budget > 0 && ++tested > budget) return WalkOutcome::kGaveUp;
    bool match = true;
    if (!phrases.empty()) {
      const std::string_view text = statement->column_view(1);
      for (const std::string& phrase : phrases) {
        if (!matcher->matches(text, phrase)) {
          match = false;
          break;
        }
      }
    }
    for (std::size_t i = 0; match && i < plan.short_words.size(); ++i) {
      match = short_word_matches(*statement, 1, plan.short_words[i]);
    }
    if (!match) continue;
    if (skipped < request.offset) {
      ++skipped;
      continue;
    }
    if (found.size() == limit) {
      has_more = true;
      break;
    }
    found.push_back(statement->column_int64(0));
  }
  auto details =
      db.prepare("SELECT " + std::string(kEntryColumns) + " FROM entries e WHERE e.id = ?1");
  if (!details.ok()) return details.error();
  std::vector<EntryResult> entries;
  for (std::int64_t id : found) {
    auto row = details->bind(1, id).step();
    if (!row.ok()) return row.error();
    if (!*row) return MakeError("item vanished during the search");
    entries.push_back(read_entry(*details));
    sqlite3_reset(details->raw());
  }
  for (auto& entry : entries) page.items.push_back(std::move(entry));
  page.has_more = has_more;
  return WalkOutcome::kDone;
}

}  // namespace

Status walk_or_reference_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                                 SearchPage& page, const WalkTuning& tuning) {
  // No words: the recency index alone answers with LIMIT/OFFSET. Short
  // words only: the reference query tests every item with
  // fold_contains in recency order and stops at the page end, which is the
  // walk already; there is no index to do better.
  if (plan.long_words.empty()) return reference_history(db, request, plan, page);
  auto frequent = expression_is_frequent(db, plan.fts_expression, tuning.frequent_match_count);
  if (!frequent.ok()) return frequent.error();
  if (!*frequent) return reference_history(db, request, plan, page);

  auto matcher = TrigramMatcher::create(db);
  if (!matcher.ok()) return reference_history(db, request, plan, page);
  std::vector<std::string> phrases;
  for (const std::string& word : plan.long_words) {
    auto phrase = (*matcher)->fold_phrase(word);
    if (!phrase) return reference_history(db, request, plan, page);
    phrases.push_back(std::move(*phrase));
  }
  const std::size_t before = page.items.size();
  auto walked = walk(db, request, plan, matcher->get(), phrases, tuning.walk_budget_rows, page);
  if (!walked.ok()) return walked.error();
  if (*walked == WalkOutcome::kDone) return {};
  page.items.resize(before);
  page.has_more = false;
  return reference_history(db, request, plan, page);
}

}  // namespace pelta::db::search_internal
