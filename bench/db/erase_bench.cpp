// Cost of taking deleted text out of the search indexes, on the generated
// histories of 10,000, 100,000 and 1,000,000 items: one item deleted by the user
// (the delete and the merge of both indexes in one transaction, then the
// truncation of the write-ahead log) beside the bare DELETE that was all a
// delete cost before, and a whole "Clear history" that keeps the
// favourites. Each repetition is one call; the median is per call. The
// deletes run one after another on one copy of the cached history (the
// first merges the index as captures left it, the later ones an index
// already merged once); each clear runs on its own copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_history.h"
#include "db/history.h"
#include "db/open.h"

namespace pelta::db::bench {
namespace {

constexpr std::int64_t kSmallHistory = 10'000;
constexpr std::int64_t kMediumHistory = 100'000;
constexpr std::int64_t kLargeHistory = 1'000'000;

// A private copy of the cached history, opened as the program opens it.
std::unique_ptr<Database> fresh_copy(std::int64_t count, const std::string& name) {
  const auto source = cached_history(count);
  const auto path = cache_dir() / (name + "-" + std::to_string(count) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  std::filesystem::copy_file(source, path);
  auto db = open_database(path);
  if (!db.ok()) std::abort();
  return std::move(db).value();
}

// The copy of the history for the deletes of one size, opened once.
Database& delete_copy(std::int64_t count, const std::string& name) {
  static std::map<std::string, std::unique_ptr<Database>> open;
  auto& db = open[name + std::to_string(count)];
  if (!db) db = fresh_copy(count, name);
  return *db;
}

// The id of the item `n` places after the oldest still there, spread over
// the history so that each delete finds another leaf of the index.
std::int64_t item_to_delete(Database& db, std::int64_t count, std::int64_t n) {
  auto statement = db.prepare("SELECT id FROM entries WHERE id >= ?1 ORDER BY id LIMIT 1");
  if (!statement.ok()) std::abort();
  auto row = statement->bind(1, (n * 7919) % count).step();
  if (!row.ok() || !*row) std::abort();
  return statement->column_int64(0);
}

void BM_DeleteOneItem(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  Database& db = delete_copy(count, "erase-delete");
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t id = item_to_delete(db, count, ++n);
    state.ResumeTiming();
    if (!delete_entry(db, id).ok()) state.SkipWithError("delete failed");
  }
}

void BM_BareDeleteWithoutMerge(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  Database& db = delete_copy(count, "erase-bare");
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t id = item_to_delete(db, count, ++n);
    auto statement = db.prepare("DELETE FROM entries WHERE id = ?1");
    if (!statement.ok()) std::abort();
    statement->bind(1, id);
    state.ResumeTiming();
    if (!statement->run().ok()) state.SkipWithError("delete failed");
  }
}

void BM_ClearHistoryKeepingFavourites(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_copy(count, "erase-clear");
    state.ResumeTiming();
    if (!clear_history(*db, false).ok()) state.SkipWithError("clear failed");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_DeleteOneItem)
    ->Arg(kSmallHistory)
    ->Arg(kMediumHistory)
    ->Arg(kLargeHistory)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDeleteWithoutMerge)
    ->Arg(kSmallHistory)
    ->Arg(kMediumHistory)
    ->Arg(kLargeHistory)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearHistoryKeepingFavourites)
    ->Arg(kSmallHistory)
    ->Arg(kMediumHistory)
    ->Arg(kLargeHistory)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::db::bench
