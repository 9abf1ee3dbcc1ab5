// Cost of merging deleted text out of the search indexes at 100,000 items:
// one expired secret on an index already merged once (the steady state of
// the expiry pass), the first merge of an index as captures left it, and a
// whole "Clear history" that keeps the favourites. Each repetition is one
// call on its own copy of the cached history; the median is per call.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_history.h"
#include "db/erase_traces.h"
#include "db/history.h"
#include "db/open.h"

namespace pelta::db::bench {
namespace {

constexpr std::int64_t kItems = 100'000;
constexpr std::int64_t kSecretExpiresAtMs = 1;

// A private copy of the cached history, opened as the program opens it.
std::unique_ptr<Database> fresh_copy(const std::string& name) {
  const auto source = cached_history(kItems);
  const auto path = cache_dir() / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  std::filesystem::copy_file(source, path);
  auto db = open_database(path);
  if (!db.ok()) std::abort();
  return std::move(db).value();
}

// Stores one secret that is already due and deletes it as the expiry does.
void expire_one_secret(Database& db, std::int64_t n) {
  const std::string text = "Qz7#vJx4$Wk9qZj" + std::to_string(n);
  if (!db.exec("INSERT INTO entries(content, hash, char_count, line_count, created_at, "
               "last_used_at, secret_kind, expires_at) VALUES ('" +
               text + "', 'secret-" + std::to_string(n) + "', 16, 1, 0, 0, 'password', " +
               std::to_string(kSecretExpiresAtMs) + ")")
           .ok() ||
      !delete_expired(db, kSecretExpiresAtMs).ok()) {
    std::abort();
  }
}

void BM_EraseOneSecretOnMergedIndex(benchmark::State& state) {
  static auto db = fresh_copy("erase-steady.db");
  static bool merged = [] { return erase_deleted_text(*db).ok(); }();
  if (!merged) state.SkipWithError("merge failed");
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    expire_one_secret(*db, ++n);
    state.ResumeTiming();
    if (!erase_if_secrets_deleted(*db)) state.SkipWithError("nothing merged");
  }
}

void BM_EraseOneSecretFirstMerge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_copy("erase-first.db");
    expire_one_secret(*db, 1);
    state.ResumeTiming();
    if (!erase_if_secrets_deleted(*db)) state.SkipWithError("nothing merged");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

void BM_ClearHistoryKeepingFavourites(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_copy("erase-clear.db");
    state.ResumeTiming();
    if (!clear_history(*db, false).ok()) state.SkipWithError("clear failed");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_EraseOneSecretOnMergedIndex)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseOneSecretFirstMerge)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearHistoryKeepingFavourites)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::db::bench
