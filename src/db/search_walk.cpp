// The planned history query: each word's matches counted in its index
// (the trigram index for long words, the gram index for short ones), the
// rarest word's matches listed and tested when they are few, else the
// cheaper of the recency walk and the membership walk by the matches
// estimated from the counts, and the combined listing when both give up.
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
#include "db/search_item.h"
#include "db/search_members.h"
#include "db/trigram_match.h"
#include "db/unicode.h"

namespace pelta::db::search_internal {
namespace {

constexpr std::string_view kTrigramTable = "entries_fts";
constexpr std::string_view kGramTable = "entries_grams";

// The matches of one index expression.
struct CandidateSource {
  std::string_view table;
  std::string expression;
  std::int64_t cap = 0;  // counted up to this many matches
  std::int64_t count = kUncounted;
  std::size_t word = 0;      // the WordTest it was made for
  std::int64_t tokens = 1;   // index terms per match: grams or trigrams of the word
  std::int64_t last_id = 0;  // the id of the last match counted
};

// Matches of the source's expression counted up to `cap`, and the id of
// the last one counted (the index lists matches by ascending id).
Status count_matches(Database& db, CandidateSource& source, std::int64_t cap) {
  const std::string name(source.table);
  auto statement = db.prepare("SELECT count(*), max(id) FROM (SELECT rowid AS id FROM " + name +
                              " WHERE " + name + " MATCH ?1 LIMIT ?2)");
  if (!statement.ok()) return statement.error();
  auto row = statement->bind(1, source.expression).bind(2, cap).step();
  if (!row.ok()) return row.error();
  source.count = *row ? statement->column_int64(0) : 0;
  source.last_id = *row ? statement->column_int64(1) : 0;
  return {};
}

// Counts each source up to its cap, or up to the smallest complete count
// so far, and returns the source with the fewest matches among those
// counted completely; nothing when every count reached its cap.
Result<CandidateSource*> rarest(Database& db, std::vector<CandidateSource>& sources) {
  CandidateSource* best = nullptr;
  for (CandidateSource& source : sources) {
    const std::int64_t limit = best != nullptr ? std::min(best->count, source.cap) : source.cap;
    PELTA_RETURN_IF_ERROR(count_matches(db, source, limit));
    if (source.count < limit) {
      best = &source;
      if (best->count == 0) break;
    }
  }
  return best;
}

// The range of ids in the history (both ends read from the table's
// b-tree, no row visited).
struct IdSpan {
  std::int64_t min_id = 0;
  std::int64_t max_id = 0;
  double width() const { return std::max(1.0, static_cast<double>(max_id - min_id) + 1); }
};

Result<IdSpan> id_span(Database& db) {
  // Two subqueries: SQLite reads a lone min() or max() from the b-tree
  // end, but scans the table for both in one.
  auto statement =
      db.prepare("SELECT (SELECT min(id) FROM entries), (SELECT max(id) FROM entries)");
  if (!statement.ok()) return statement.error();
  auto row = statement->step();
  if (!row.ok()) return row.error();
  if (!*row) return IdSpan{};
  return IdSpan{statement->column_int64(0), statement->column_int64(1)};
}

// Items needed from the start of the list to fill the page and learn
// whether more follow.
double items_needed(const SearchRequest& request) {
  return static_cast<double>(request.offset) + effective_limit(request.limit) + 1;
}

// The automatic walk budget (see kMinWalkBudget).
std::int64_t balanced_budget(const SearchRequest& request, const IdSpan& span) {
  const double items = static_cast<double>(std::max<std::int64_t>(span.max_id, 0));
  const auto balanced = static_cast<std::int64_t>(std::sqrt(items_needed(request) * items));
  return std::clamp(balanced, kMinWalkBudget, kMaxWalkBudget);
}

// A source whose count reached its cap: its matches over the whole
// history, estimated from how far into the ids its capped count reached
// (matches are spread over the ids much as over the list's order).
double estimated_matches(const CandidateSource& source, const IdSpan& span) {
  const double reached = std::max(1.0, static_cast<double>(source.last_id - span.min_id) + 1);
  return std::min(span.width(), static_cast<double>(source.count) * span.width() / reached);
}

// How the page of frequent words is found.
struct FrequentPlan {
  enum class Way { kWalk, kMembers, kList };
  Way way = Way::kWalk;
  const CandidateSource* source = nullptr;  // the rarest word's set
  MemberWalkLimits limits;
};

// From the matches of the rarest word's set (counted or estimated), the
// expected cost of the recency walk (every item read until the page is
// full, as if the words always came together) against the membership walk
// over that set (the set listed, only its members read) and the listing of
// the set (every member read, then ordered).
FrequentPlan choose_way(const SearchRequest& request, const CandidateSource& source, double matches,
                        const IdSpan& span, std::int64_t budget) {
  FrequentPlan plan;
  plan.source = &source;
  const double needed = items_needed(request);
  const double walked = needed * span.width() / std::max(1.0, matches);  // list items to pass
  const double walk_ns = walked * kItemTestCostNs;
  const double set_ns = matches * static_cast<double>(source.tokens) *
                        (source.table == kGramTable ? kGramListCostNs : kPhraseListCostNs);
  const double member_ns = set_ns + walked * kIndexStepCostNs + needed * kItemTestCostNs;
  const double list_ns = set_ns + matches * kItemTestCostNs;
  if (list_ns < std::min(walk_ns, member_ns)) {
    plan.way = FrequentPlan::Way::kList;
  } else if (member_ns < walk_ns && matches <= static_cast<double>(kMaxMemberSet)) {
    plan.way = FrequentPlan::Way::kMembers;
  }
  // Room for estimates that were off by a few times; past it the words are
  // rarer together than apart, which the combined listing handles.
  plan.limits = {
      std::min<std::int64_t>(kMaxMemberSet,
                             static_cast<std::int64_t>(kEstimateSlack * matches) + budget),
      std::max<std::int64_t>(budget, static_cast<std::int64_t>(kEstimateSlack * walked))};
  return plan;
}

// Every word reached its cap: each word's matches estimated (so the
// rarest is tested first), and the way chosen for the rarest.
FrequentPlan plan_frequent(const SearchRequest& request, std::vector<CandidateSource>& sources,
                           std::vector<WordTest>& words, const IdSpan& span, std::int64_t budget,
                           const WalkTuning& tuning) {
  const CandidateSource* rarest = nullptr;
  double fewest = span.width();
  for (CandidateSource& source : sources) {
    const double estimate = estimated_matches(source, span);
    words[source.word].count = static_cast<std::int64_t>(estimate);
    if (rarest == nullptr || estimate < fewest) {
      rarest = &source;
      fewest = estimate;
    }
  }
  if (rarest == nullptr) return {};
  if (tuning.prefer_members) {
    return {FrequentPlan::Way::kMembers, rarest, {kUncounted - 1, budget}};
  }
  return choose_way(request, *rarest, fewest, span, budget);
}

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
  auto span = id_span(db);
  if (!span.ok()) return span.error();
  const std::int64_t budget =
      tuning.walk_budget_rows > 0 ? tuning.walk_budget_rows : balanced_budget(request, *span);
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
      const auto chars = static_cast<std::int64_t>(count_scalars(word));
      sources.push_back({kGramTable, std::move(*expression), gram_cap, kUncounted, words.size(),
                         std::max<std::int64_t>(1, chars - 1)});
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
      const auto chars = static_cast<std::int64_t>(count_scalars(word));
      sources.push_back({kTrigramTable, fts5_phrase(word), phrase_cap, kUncounted, words.size(),
                         std::max<std::int64_t>(1, chars - 2)});
      words.push_back({true, std::move(*phrase)});
    }
  }

  auto best = rarest(db, sources);
  if (!best.ok()) return best.error();
  for (const CandidateSource& source : sources) words[source.word].count = source.count;
  FrequentPlan frequent;
  if (*best == nullptr) frequent = plan_frequent(request, sources, words, *span, budget, tuning);
  ItemTest test(std::move(matcher), std::move(words));

  if (*best != nullptr) {
    // A word under its cap: its set is listed, or walked by membership when
    // it holds more than the newest items' share of a page.
    const CandidateSource& source = **best;
    const FrequentPlan way =
        choose_way(request, source, static_cast<double>(source.count), *span, budget);
    if (way.way == FrequentPlan::Way::kMembers && !tuning.prefer_members) {
      auto walked = member_walk(db, request, source.table, source.expression,
                                {source.count + 1, way.limits.max_steps}, test, page);
      if (!walked.ok()) return walked.error();
      if (*walked == Outcome::kDone) return {};
    }
    auto listed = list_candidates(db, request, source, test, page);
    if (!listed.ok()) return listed.error();
    return *listed == Outcome::kDone ? Status() : reference_history(db, request, plan, page);
  }
  if (frequent.way == FrequentPlan::Way::kList) {
    auto listed = list_candidates(db, request, *frequent.source, test, page);
    if (!listed.ok()) return listed.error();
    return *listed == Outcome::kDone ? Status() : reference_history(db, request, plan, page);
  }
  bool walk_next = true;
  if (frequent.way == FrequentPlan::Way::kMembers) {
    auto walked = member_walk(db, request, frequent.source->table, frequent.source->expression,
                              frequent.limits, test, page);
    if (!walked.ok()) return walked.error();
    if (*walked == Outcome::kDone) return {};
    // A set larger than estimated leaves the recency walk to try; a walk
    // that passed too many items shows the words are rare together.
    walk_next = *walked == Outcome::kTooMany;
  }
  if (walk_next) {
    auto walked = walk(db, request, test, budget, page);
    if (!walked.ok()) return walked.error();
    if (*walked == Outcome::kDone) return {};
  }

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
