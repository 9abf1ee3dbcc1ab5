// Internal to the search: the history part of a query planned from the
// indexes' own counts. The rarest word's index lists the candidates when
// it is selective enough; otherwise the recency index is walked newest
// first. Either way every item is tested in memory against every word, so
// the page is the reference query's page.
#pragma once

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"
#include "db/search_query.h"

namespace pelta::db::search_internal {

// A word whose trigram-index matches are fewer than this has them listed
// and tested; counting a phrase reads positions, so this count stays
// small.
inline constexpr std::int64_t kFrequentPhraseCount = 1000;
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

// Tests set the thresholds to reach every path on a small history; zero
// means the automatic value.
struct WalkTuning {
  std::int64_t frequent_match_count = 0;  // the listing threshold of every word
  std::int64_t walk_budget_rows = 0;
};

// Appends the history items of one page to `page`; same result as
// reference_history.
Status planned_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                       SearchPage& page, const WalkTuning& tuning = {});

// search() with other thresholds.
Result<SearchPage> search_with_tuning(Database& db, const SearchRequest& request,
                                      const WalkTuning& tuning);

}  // namespace pelta::db::search_internal
