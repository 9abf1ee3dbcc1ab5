// The SQL function fold_contains(haystack, needle): 1 when the full Unicode
// lower-case form of haystack contains needle (which the caller has already
// lower-cased), else 0. Used by the search for words too short for the
// trigram index.
#pragma once

#include <sqlite3.h>

namespace pelta::db {

// Registers fold_contains (two arguments, UTF-8, deterministic) on the
// connection. Returns the SQLite result code.
int register_fold_contains(sqlite3* connection);

}  // namespace pelta::db
