// Generated histories for the storage benchmarks: realistic items (50 to
// 2,000 characters of prose, code and URLs) written once into a cache file
// and reused by later runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"

namespace pelta::db::bench {

// Words that every generated history holds often, and a short word that it
// holds rarely (about one item in 20,000).
inline constexpr const char* kCommonWord = "function";
inline constexpr const char* kSecondCommonWord = "return";
inline constexpr const char* kCommonShortWord = "id";
inline constexpr const char* kRareShortWord = "q9";
// A two-character Chinese word in about one item in 5,000.
inline constexpr const char* kRareChineseWord = "\xE4\xB8\xAD\xE5\x9B\xBD";

// Which generator fills a history: the benchmark's own items, or the
// desktop mix (desktop_mix.h).
enum class Mix { kGenerated, kDesktop };

// The folder for cache files: $PELTA_BENCH_CACHE, else "bench-cache" next
// to the benchmark program.
std::filesystem::path cache_dir();

// Deterministic text of one generated item.
std::string generate_item_text(std::uint64_t seed);

// Writes `count` items (with some favourites, images and repeated uses)
// into the database, in transactions of a few thousand rows.
void fill_history(Database& db, std::int64_t count, std::uint64_t seed, Mix mix = Mix::kGenerated);

// The cached history of `count` items at schema version 3 (as the
// version-3 program wrote it), generated first when missing.
std::filesystem::path cached_v3_history(std::int64_t count, Mix mix = Mix::kGenerated);

// Copies the file `from` to `to` and opens the copy, which migrates it to
// the current schema; returns the seconds the opening took.
double migrate_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens the cached history of `count` items at the current schema, made
// first by migrating the version-3 history when the cache file is missing.
std::unique_ptr<Database> open_cached_history(std::int64_t count, Mix mix = Mix::kGenerated);
// The file open_cached_history(count, mix) opens, made first when missing.
std::filesystem::path cached_history(std::int64_t count, Mix mix = Mix::kGenerated);

// Percentile of already collected samples (for the p99 statistic).
double percentile(std::vector<double> samples, double fraction);

}  // namespace pelta::db::bench
