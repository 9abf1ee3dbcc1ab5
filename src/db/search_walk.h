// Internal to the search: the history part of a query answered by walking
// the recency index and testing each item in memory, with the reference
// query as the fallback whenever the walk would not be the faster way.
#pragma once

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"
#include "db/search_query.h"

namespace pelta::db::search_internal {

// Matches of the full-text expression counted before deciding: fewer
// means the match set is small and the reference query is cheap.
inline constexpr std::int64_t kFrequentMatchCount = 1000;
// Items the walk may test before it gives up and lets the reference query
// finish the page (a frequent word can still be rare among recent items).
inline constexpr std::int64_t kWalkBudgetRows = 20'000;

// The two thresholds above; tests lower them to reach every path on a
// small history.
struct WalkTuning {
  std::int64_t frequent_match_count = kFrequentMatchCount;
  std::int64_t walk_budget_rows = kWalkBudgetRows;
};

// Appends the history items of one page to `page`; same result as
// reference_history.
Status walk_or_reference_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                                 SearchPage& page, const WalkTuning& tuning = {});

// search() with other thresholds.
Result<SearchPage> search_with_tuning(Database& db, const SearchRequest& request,
                                      const WalkTuning& tuning);

}  // namespace pelta::db::search_internal
