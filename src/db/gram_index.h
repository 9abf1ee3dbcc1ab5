// The short-word index: the FTS5 table entries_grams lists, for every
// history item, each distinct one- and two-character sequence of its
// lower-cased text (sequences with white space left out, since no query
// word holds white space). Its tokenizer "pelta_grams" is registered on
// every connection that opens the database file.
//
// A connection without the tokenizer (the sqlite3 shell, an older build)
// can still read every table, but any change to `entries` fails as a whole
// because the triggers cannot reach the index; nothing is half-written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

inline constexpr const char* kGramTokenizerName = "pelta_grams";

// Registers the tokenizer on the connection (once per connection).
Status register_gram_tokenizer(Database& db);

// The MATCH expression for entries_grams that selects every item whose
// lower-cased text contains `folded_word` (which is lower case already):
// the word's one character, or all of its two-character sequences. The
// selection may hold more items than contain the word; callers test each.
// Nothing when the word cannot be looked up (empty, white space or NUL).
std::optional<std::string> gram_expression(std::string_view folded_word);

// Indexes every row already in `entries`, in batches, logging progress
// as "migration to v4: …". Runs inside the caller's transaction.
Status build_gram_index(Database& db);

}  // namespace pelta::db
