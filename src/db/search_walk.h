// Internal to the search: the history part of a query planned from the
// indexes' own counts. The rarest word's index lists the candidates when
// it is selective enough. When every word is frequent, the counts give
// each word's estimated matches, and the cheaper of two walks runs: the
// recency index walked newest first reading every item, or walked by ids
// alone reading only the members of the rarest word's set. Whatever the
// path, every item is tested in memory against every word, so the page is
// the reference query's page.
#pragma once

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"
#include "db/search_query.h"

namespace pelta::db::search_internal {

// A word whose trigram-index matches are fewer than this has them listed
// and tested; counting a phrase reads positions, so this count stays
// small (a word past it has its matches estimated from the count).
inline constexpr std::int64_t kFrequentPhraseCount = 300;
// Bounds of the walk's budget, which is also the count under which a short
// word's matches are listed (its index counts cheaply). Between the bounds
// it grows as the square root of (items needed for the page) × (items in
// the history): past that many items the words are rare together, and
// listing their matches costs less than walking on.
inline constexpr std::int64_t kMinWalkBudget = 1000;
inline constexpr std::int64_t kMaxWalkBudget = 50'000;
// Matches counted at most when choosing between the two indexes' combined
// expressions after the walk gave up.
inline constexpr std::int64_t kCombinedCountCap = 200'000;

// Estimated CPU costs that choose between the recency walk, the membership
// walk and the listing for words that are all frequent: reading one item
// and testing its text, listing one match per term of the word in the gram
// index (ids only) or in the trigram index (positions too, and more
// matches of each trigram than of the word), and one step along a recency
// index.
inline constexpr double kItemTestCostNs = 4000;
inline constexpr double kGramListCostNs = 100;
inline constexpr double kPhraseListCostNs = 150;
inline constexpr double kIndexStepCostNs = 150;
// The largest set a membership walk lists, and how far its set and its
// walk may exceed their estimates before it gives up.
inline constexpr std::int64_t kMaxMemberSet = 150'000;
inline constexpr double kEstimateSlack = 4;

// Tests set the thresholds to reach every path on a small history; zero
// means the automatic value.
struct WalkTuning {
  std::int64_t frequent_match_count = 0;  // the listing threshold of every word
  std::int64_t walk_budget_rows = 0;
  // Frequent words take the membership walk whatever its cost, its walk
  // bounded by the budget.
  bool prefer_members = false;
};

// Appends the history items of one page to `page`; same result as
// reference_history.
Status planned_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                       SearchPage& page, const WalkTuning& tuning = {});

// search() with other thresholds.
Result<SearchPage> search_with_tuning(Database& db, const SearchRequest& request,
                                      const WalkTuning& tuning);

}  // namespace pelta::db::search_internal
