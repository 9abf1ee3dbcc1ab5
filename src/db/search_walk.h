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

// Bounds of the number of index matches under which a word's matches are
// listed and tested rather than found by the walk. Between them the bound
// grows with the history, as the square root of (items needed for the
// page) × (items in the history): there listing costs about what the walk
// is expected to cost.
inline constexpr std::int64_t kMinCandidateCount = 1000;
inline constexpr std::int64_t kMaxCandidateCount = 50'000;
// Items the walk tests at least before it gives up and lists the
// candidates of the query's combined index expressions instead (words that
// are each frequent can still be rare together).
inline constexpr std::int64_t kWalkBudgetRows = 20'000;
// Matches counted at most when choosing among the combined expressions.
inline constexpr std::int64_t kCombinedCountCap = 200'000;

// Tests set the thresholds to reach every path on a small history; zero
// means the automatic value.
struct WalkTuning {
  std::int64_t frequent_match_count = 0;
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
