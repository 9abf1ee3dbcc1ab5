// Internal to the search: the membership walk. One word's index matches
// are read as a set of ids; the recency index is walked newest first
// reading ids alone, and only the set's members are read and tested. It
// suits words common enough that the newest items hold a page of them,
// but rare enough that reading every item on the way costs more than
// listing the word's matches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"
#include "db/search_item.h"

namespace pelta::db::search_internal {

struct MemberWalkLimits {
  std::int64_t max_members = 0;  // the set is not read past this many ids
  std::int64_t max_steps = 0;    // recency-index entries visited at most
};

// The page of the items in `table`'s matches of `expression` that pass
// `test`, appended to `page`; leaves `page` untouched and answers kTooMany
// when the set exceeds its limit, kGaveUp when the walk does.
Result<Outcome> member_walk(Database& db, const SearchRequest& request, std::string_view table,
                            const std::string& expression, const MemberWalkLimits& limits,
                            ItemTest& test, SearchPage& page);

}  // namespace pelta::db::search_internal
