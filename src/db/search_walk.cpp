// The planned history query: each word's matches counted in its index
// (the trigram index for long words, the gram index for short ones), the
// rarest word's matches listed and tested when they are few, else the
// recency walk, and the in-memory tests both share.
#include "db/search_walk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/fts5_api.h"
#include "db/gram_index.h"
#include "db/trigram_match.h"
#include "db/unicode.h"

namespace pelta::db::search_internal {
namespace {

constexpr std::string_view kTrigramTable = "entries_fts";
constexpr std::string_view kGramTable = "entries_grams";
constexpr std::int64_t kUncounted = std::numeric_limits<std::int64_t>::max();

// One word as tested against an item's text in memory.
struct WordTest {
  bool long_word = false;
  std::string needle;               // folded phrase (long word) or lower-cased word (short)
  std::int64_t count = kUncounted;  // index matches, so the rarest is tested first
};

// The matches of one index expression.
struct CandidateSource {
  std::string_view table;
  std::string expression;
  std::int64_t cap = 0;  // counted up to this many matches
  std::int64_t count = kUncounted;
  std::size_t word = 0;  // the WordTest it was made for
};

// Decides for one row whether it matches every word, exactly as the
// reference query would: long words as the trigram index folds them,
// short words as fold_contains lower-cases.
class ItemTest {
 public:
  ItemTest(std::unique_ptr<TrigramMatcher> matcher, std::vector<WordTest> words)
      : matcher_(std::move(matcher)), words_(std::move(words)) {
    std::stable_sort(words_.begin(), words_.end(),
                     [](const WordTest& a, const WordTest& b) { return a.count < b.count; });
  }

  bool matches(const Statement& row, int column) {
    // The type first: reading the text converts a number in place.
    const bool is_text = row.column_type(column) == SQLITE_TEXT;
    const std::string_view text = row.column_view(column);
    std::optional<std::string_view> lowerable;  // fold_contains' view of the text
    for (const WordTest& word : words_) {
      if (word.long_word) {
        if (!matcher_->matches(text, word.needle)) return false;
        continue;
      }
      if (!lowerable) lowerable = is_text && is_valid_utf8(text) ? text : std::string_view();
      if (!lower_contains(*lowerable, word.needle)) return false;
    }
    return true;
  }

 private:
  std::unique_ptr<TrigramMatcher> matcher_;
  std::vector<WordTest> words_;
};

// The ids of one page, collected from matches in display order.
class PageIds {
 public:
  PageIds(std::uint32_t offset, std::uint32_t limit) : offset_(offset), limit_(limit) {}
  // False once the page is full and one more match was seen.
  bool add(std::int64_t id) {
    if (skipped_ < offset_) {
      ++skipped_;
      return true;
    }
    if (ids_.size() == limit_) {
      has_more_ = true;
      return false;
    }
    ids_.push_back(id);
    return true;
  }

  // Appends the page's items, read in full, to `page`.
  Status fill(Database& db, SearchPage& page) const {
    auto details =
        db.prepare("SELECT " + std::string(kEntryColumns) + " FROM entries e WHERE e.id = ?1");
    if (!details.ok()) return details.error();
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

 private:
  std::uint32_t offset_;
  std::uint32_t limit_;
  std::uint32_t skipped_ = 0;
  std::vector<std::int64_t> ids_;
  bool has_more_ = false;
};

// Matches of `expression` in `table`, counted up to `cap`.
Result<std::int64_t> count_matches(Database& db, std::string_view table,
                                   const std::string& expression, std::int64_t cap) {
  const std::string name(table);
  auto statement = db.prepare("SELECT count(*) FROM (SELECT 1 FROM " + name + " WHERE " + name +
                              " MATCH ?1 LIMIT ?2)");
  if (!statement.ok()) return statement.error();
  auto row = statement->bind(1, expression).bind(2, cap).step();
  if (!row.ok()) return row.error();
  return *row ? statement->column_int64(0) : 0;
}

// Counts each source up to its cap, or up to the smallest complete count
// so far, and returns the source with the fewest matches among those
// counted completely; nothing when every count reached its cap.
Result<CandidateSource*> rarest(Database& db, std::vector<CandidateSource>& sources) {
  CandidateSource* best = nullptr;
  for (CandidateSource& source : sources) {
    const std::int64_t limit = best != nullptr ? std::min(best->count, source.cap) : source.cap;
    auto counted = count_matches(db, source.table, source.expression, limit);
    if (!counted.ok()) return counted.error();
    source.count = *counted;
    if (source.count < limit) {
      best = &source;
      if (best->count == 0) break;
    }
  }
  return best;
}

// The automatic walk budget (see kMinWalkBudget).
Result<std::int64_t> balanced_budget(Database& db, const SearchRequest& request) {
  auto statement = db.prepare("SELECT max(id) FROM entries");
  if (!statement.ok()) return statement.error();
  auto row = statement->step();
  if (!row.ok()) return row.error();
  const double items = *row ? static_cast<double>(statement->column_int64(0)) : 0.0;
  const double needed = static_cast<double>(request.offset) + effective_limit(request.limit) + 1;
  const auto balanced = static_cast<std::int64_t>(std::sqrt(needed * std::max(items, 0.0)));
  return std::clamp(balanced, kMinWalkBudget, kMaxWalkBudget);
}

enum class Outcome { kDone, kGaveUp };

// Items in display order, tested one by one; gives up after `budget`
// items without a full page.
Result<Outcome> walk(Database& db, const SearchRequest& request, ItemTest& test,
                     std::int64_t budget, SearchPage& page) {
  // Only what the test needs is read; the listed columns are read for the
  // items of the page alone, within the same read transaction.
  auto statement = db.prepare("SELECT e.id, e.content FROM entries e WHERE 1 = 1" +
                              std::string(filter_clause(request.filter)) +
                              " ORDER BY e.last_used_at DESC, e.id DESC");
  if (!statement.ok()) return statement.error();
  PageIds ids(request.offset, effective_limit(request.limit));
  std::int64_t tested = 0;
  while (true) {
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    if (++tested > budget) return Outcome::kGaveUp;
    if (test.matches(*statement, 1) && !ids.add(statement->column_int64(0))) break;
  }
  statement = Statement();
  PELTA_RETURN_IF_ERROR(ids.fill(db, page));
  return Outcome::kDone;
}

// The matches of one index expression, tested and put in display order.
// Gives up (for the reference query) when an item's time is not an
// integer, whose order only SQL defines.
Result<Outcome> list_candidates(Database& db, const SearchRequest& request,
                                const CandidateSource& source, ItemTest& test, SearchPage& page) {
  const std::string table(source.table);
  // CROSS JOIN keeps the index's matches as the outer loop, so SQLite
  // looks items up by id instead of scanning a recency index.
  auto statement = db.prepare(
      "SELECT e.id, e.content, e.last_used_at FROM (SELECT rowid AS id "
      "FROM " +
      table + " WHERE " + table + " MATCH ?1) AS c CROSS JOIN entries e " +
      "ON e.id = c.id WHERE 1 = 1" + std::string(filter_clause(request.filter)));
  if (!statement.ok()) return statement.error();
  statement->bind(1, source.expression);
  struct Match {
    std::int64_t last_used_at;
    std::int64_t id;
  };
  std::vector<Match> matches;
  while (true) {
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    if (!test.matches(*statement, 1)) continue;
    if (statement->column_type(2) != SQLITE_INTEGER) return Outcome::kGaveUp;
    matches.push_back({statement->column_int64(2), statement->column_int64(0)});
  }
  statement = Statement();
  std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.last_used_at != b.last_used_at ? a.last_used_at > b.last_used_at : a.id > b.id;
  });
  PageIds ids(request.offset, effective_limit(request.limit));
  for (const Match& match : matches) {
    if (!ids.add(match.id)) break;
  }
  PELTA_RETURN_IF_ERROR(ids.fill(db, page));
  return Outcome::kDone;
}

}  // namespace

Status planned_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                       SearchPage& page, const WalkTuning& tuning) {
  // No words: the recency index alone answers with LIMIT/OFFSET.
  if (plan.long_words.empty() && plan.short_words.empty()) {
    return reference_history(db, request, plan, page);
  }
  std::int64_t budget = tuning.walk_budget_rows;
  if (budget <= 0) {
    auto automatic = balanced_budget(db, request);
    if (!automatic.ok()) return automatic.error();
    budget = *automatic;
  }
  const std::int64_t gram_cap =
      tuning.frequent_match_count > 0 ? tuning.frequent_match_count : budget;
  const std::int64_t phrase_cap = tuning.frequent_match_count > 0
                                      ? tuning.frequent_match_count
                                      : std::min(kFrequentPhraseCount, budget);

  std::unique_ptr<TrigramMatcher> matcher;
  std::vector<WordTest> words;
  std::vector<CandidateSource> sources;
  // Short words first: their index holds no positions and counts fastest.
  for (const std::string& word : plan.short_words) {
    if (auto expression = gram_expression(word)) {
      sources.push_back({kGramTable, std::move(*expression), gram_cap, kUncounted, words.size()});
    }
    words.push_back({false, word});
  }
  if (!plan.long_words.empty()) {
    auto created = TrigramMatcher::create(db);
    if (!created.ok()) return reference_history(db, request, plan, page);
    matcher = std::move(created).value();
    for (const std::string& word : plan.long_words) {
      auto phrase = matcher->fold_phrase(word);
      if (!phrase) return reference_history(db, request, plan, page);
      sources.push_back({kTrigramTable, fts5_phrase(word), phrase_cap, kUncounted, words.size()});
      words.push_back({true, std::move(*phrase)});
    }
  }

  auto best = rarest(db, sources);
  if (!best.ok()) return best.error();
  for (const CandidateSource& source : sources) words[source.word].count = source.count;
  ItemTest test(std::move(matcher), std::move(words));

  if (*best != nullptr) {
    auto listed = list_candidates(db, request, **best, test, page);
    if (!listed.ok()) return listed.error();
    return *listed == Outcome::kDone ? Status() : reference_history(db, request, plan, page);
  }
  auto walked = walk(db, request, test, budget, page);
  if (!walked.ok()) return walked.error();
  if (*walked == Outcome::kDone) return {};

  // Every word is frequent but the words are rare together: each index
  // intersects its own words, and the smaller intersection is listed.
  std::vector<CandidateSource> combined;
  if (!plan.fts_expression.empty()) {
    combined.push_back({kTrigramTable, plan.fts_expression, kCombinedCountCap});
  }
  std::string grams;
  for (const CandidateSource& source : sources) {
    if (source.table != kGramTable) continue;
    if (!grams.empty()) grams += " AND ";
    grams += source.expression;
  }
  if (!grams.empty()) combined.push_back({kGramTable, std::move(grams), kCombinedCountCap});
  auto smallest = rarest(db, combined);
  if (!smallest.ok()) return smallest.error();
  if (*smallest == nullptr) return reference_history(db, request, plan, page);
  auto listed = list_candidates(db, request, **smallest, test, page);
  if (!listed.ok()) return listed.error();
  return *listed == Outcome::kDone ? Status() : reference_history(db, request, plan, page);
}

}  // namespace pelta::db::search_internal
