// Write speed: one text capture (upsert, rich forms cleared, prune inside
// the transaction) on a full history of 10,000 items, and the settings
// save.
#include <benchmark/benchmark.h>

#include "bench_history.h"
#include "db/open.h"
#include "db/prune.h"
#include "db/settings.h"

namespace pelta::db::bench {
namespace {

constexpr std::int64_t kMaxEntries = 10'000;

// The capture's statements, as the text capture runs them.
constexpr std::string_view kUpsert =
    "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
    "source_exe, formats)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7)\n"
    "         ON CONFLICT(hash) DO UPDATE SET\n"
    "             last_used_at = excluded.last_used_at,\n"
    "             source_exe   = COALESCE(excluded.source_exe, entries.source_exe),\n"
    "             formats      = excluded.formats\n"
    "         RETURNING id";
constexpr std::string_view kClearForms =
    "DELETE FROM entry_data WHERE entry_id = ?1 AND format IN ('html', 'rtf', 'web')";

std::unique_ptr<Database> fresh_database(const std::string& name, std::int64_t items) {
  const auto path = cache_dir() / name;
  std::filesystem::create_directories(cache_dir());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  auto db = open_database(path);
  if (!db.ok()) std::abort();
  if (items > 0) fill_history(**db, items, 11);
  return std::move(db).value();
}

void BM_TextCaptureWithPrune(benchmark::State& state) {
  static auto db = fresh_database("capture.db", kMaxEntries);
  static std::int64_t serial = 0;
  const RetentionLimits limits{static_cast<std::uint32_t>(kMaxEntries), 0, 300};
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t n = ++serial;
    const std::string text = generate_item_text(1'000'000 + static_cast<std::uint64_t>(n));
    const std::string hash = "capture-" + std::to_string(n);
    const std::int64_t now = 1'700'000'000'000 + n;
    state.ResumeTiming();

    Transaction transaction(*db, Transaction::Kind::kDeferred);
    auto upsert = db->prepare(kUpsert);
    upsert->bind(1, text).bind(2, hash).bind(3, static_cast<std::int64_t>(text.size()));
    upsert->bind(4, std::int64_t{1}).bind(5, now).bind(6, "C:\\Apps\\editor.exe");
    upsert->bind(7, std::int64_t{0});
    if (!upsert->step().value()) std::abort();
    const std::int64_t id = upsert->column_int64(0);
    if (!upsert->run().ok()) std::abort();
    upsert = Statement();
    auto clear = db->prepare(kClearForms);
    if (!clear->bind(1, id).run().ok()) std::abort();
    clear = Statement();
    auto removed = prune_history(*db, limits, now);
    if (!removed.ok() || !transaction.commit().ok()) std::abort();
    benchmark::DoNotOptimize(*removed);
  }
}

void BM_SettingsSave(benchmark::State& state) {
  static auto db = fresh_database("settings.db", 0);
  Settings settings;
  settings.consent_given = true;
  settings.recording_enabled = true;
  settings.excluded_apps.push_back("C:\\Tools\\Secret Vault.EXE");
  std::uint32_t toggle = 0;
  for (auto _ : state) {
    settings.max_entries = 5000 + (++toggle % 2);
    const Settings normal = normalize_settings(settings);
    if (!store_settings(*db, normal).ok()) std::abort();
  }
}

double p99(const std::vector<double>& samples) { return percentile(samples, 0.99); }

BENCHMARK(BM_TextCaptureWithPrune)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsSave)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelta::db::bench
