// Internal to the search: how a query becomes SQL text and parameters, the
// snippet listing and the mapping of result rows. Shared by the reference
// search and the recency walk so both read rows the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"

namespace pelta::db::search_internal {

// The entry columns of every history query, in the order of EntryResult;
// a query may add columns after them.
// The preview of an item recognised as a secret is at most its last four
// characters (spaces and dashes of grouped numbers left out; nothing for a
// private key, whose end is a fixed marker), so the secret itself is never
// listed.
inline constexpr std::string_view kEntryColumns =
    "e.id, CASE WHEN e.secret_kind IS NULL THEN substr(e.content, 1, 300) "
    "WHEN e.secret_kind = 'privateKey' THEN '' "
    "ELSE substr(replace(replace(trim(e.content, ' ' || char(9, 10, 13)), ' ', ''), '-', ''), -4) "
    "END, e.char_count, e.line_count, e.favorite, e.created_at, "
    "e.last_used_at, e.source_exe, e.kind, e.width, e.height, e.byte_size, e.formats, "
    "e.secret_kind";
inline constexpr int kEntryColumnCount = 14;

struct QueryPlan {
  std::vector<std::string> long_words;   // as typed, 3+ characters
  std::vector<std::string> short_words;  // lower-cased, 1-2 characters
  std::string fts_expression;            // empty when there are no long words
};

std::uint32_t effective_limit(std::uint32_t limit);

// The query with every control character (U+0000 … U+001F, U+007F …
// U+009F) replaced by spaces, so they separate words like white space.
// REQUIRES: valid UTF-8.
std::string controls_to_spaces(std::string_view query);

// The first kMaxQueryWords words, split at white space. REQUIRES: valid
// UTF-8.
std::vector<std::string_view> query_words(std::string_view query);

// query_words classified. REQUIRES: valid UTF-8.
QueryPlan plan_query(std::string_view query);

// " AND e.favorite = 1", " AND e.kind = 'image'" or nothing.
std::string_view filter_clause(SearchFilter filter);

// The snippet listing for `words`, in snippet order.
Result<SearchPage> snippet_page(Database& db, const std::vector<std::string_view>& words,
                                std::int64_t offset, std::int64_t limit);

// Up to kFirstPageSnippets matching snippets when the request is for the
// first page of the unfiltered list with a non-blank query; else nothing.
// Appends them to `page`.
Status add_first_page_snippets(Database& db, const SearchRequest& request, SearchPage& page);

EntryResult read_entry(const Statement& row);

// The history part of the reference search: one SQL statement.
Status reference_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                         SearchPage& page);

}  // namespace pelta::db::search_internal
