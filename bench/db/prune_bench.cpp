// The prune at start-up on a history of 1,000,000 items (the desktop mix)
// when nothing is to be pruned: the settings' largest limits, without and
// with an age limit older than every item, and with the default image limit
// (the image limit's check reads every image row). The history is first pruned to
// those limits inside a transaction that is rolled back at the end, so the
// cached history stays as generated.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_history.h"
#include "db/prune.h"
#include "db/settings.h"

namespace pelta::db::bench {
namespace {

constexpr std::int64_t kPruneHistoryItems = 1'000'000;
constexpr std::uint32_t kAgeLimitDays = 3650;
// The image limit's default; the other runs take its largest value.
constexpr std::uint32_t kDefaultMaxImages = 300;

std::int64_t single_count(Database& db, const char* sql) {
  auto statement = db.prepare(sql);
  if (!statement.ok()) std::abort();
  auto row = statement->step();
  if (!row.ok() || !*row) std::abort();
  return statement->column_int64(0);
}

void BM_PruneWithNothingToPrune(benchmark::State& state) {
  static auto db = open_cached_history(kPruneHistoryItems, Mix::kDesktop);
  const auto limits = RetentionLimits{
      .max_entries = kMaxMaxEntries,
      .retention_days = static_cast<std::uint32_t>(state.range(0)),
      .max_images = static_cast<std::uint32_t>(state.range(1)),
  };
  // Every item is younger than the age limit (the generated times start in
  // 2020), so "now" is the last use plus a day.
  const std::int64_t now_ms =
      single_count(*db, "SELECT max(last_used_at) FROM entries") + kMillisecondsPerDay;
  if (!db->exec("BEGIN").ok() || !prune_history(*db, limits, now_ms).ok()) std::abort();
  for (auto _ : state) {
    auto removed = prune_history(*db, limits, now_ms);
    if (!removed.ok() || *removed != 0) {
      state.SkipWithError("the prune removed items");
      break;
    }
  }
  if (!db->exec("ROLLBACK").ok()) std::abort();
}

double p99(const std::vector<double>& samples) { return percentile(samples, 0.99); }

BENCHMARK(BM_PruneWithNothingToPrune)
    ->Args({0, kMaxMaxImages})
    ->Args({kAgeLimitDays, kMaxMaxImages})
    ->Args({0, kDefaultMaxImages})
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::db::bench
