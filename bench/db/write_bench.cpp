// Write speed of the settings save. A text capture with its prune is
// measured through the real capture path in bench/capture.
#include <benchmark/benchmark.h>

#include "bench_history.h"
#include "db/open.h"
#include "db/settings.h"

namespace pelta::db::bench {
namespace {

// Starts from an empty file on every call; with `items` 0 no history is generated. Aborts if the
// database can't be opened.
std::unique_ptr<Database> fresh_database(const std::string& name, std::int64_t items) {
  const auto path = cache_dir() / name;
  std::filesystem::create_directories(cache_dir());
  // The -wal and -shm files belong to the old database, so they go with it; a missing file is no
  // error.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  auto db = open_database(path);
  if (!db.ok()) std::abort();
  if (items > 0) fill_history(**db, items, 11);
  return std::move(db).value();
}

void BM_SettingsSave(benchmark::State& state) {
  // Static because each repetition calls this function again: the database is created once, before
  // the first timed loop.
  static auto db = fresh_database("settings.db", 0);
  Settings settings;
  settings.consent_given = true;
  settings.recording_enabled = true;
  settings.excluded_apps.push_back("C:\\Tools\\Secret Vault.EXE");
  std::uint32_t toggle = 0;
  for (auto _ : state) {
    settings.max_entries = 5000 + (++toggle % 2);
    // Inside the loop, so the time covers normalizing as well as storing.
    const Settings normal = normalize_settings(settings);
    if (!store_settings(*db, normal).ok()) std::abort();
  }
}

double p99(const std::vector<double>& samples) { return percentile(samples, 0.99); }

// With one iteration per repetition, p99 ranks 300 single saves; more iterations would average
// slow saves away.
BENCHMARK(BM_SettingsSave)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelta::db::bench
