// Search speed on generated histories of 100,000 and 1,000,000 items, of
// the benchmark's own items and of the desktop mix: the first page (limit
// 100) of each history's query list, for the command's search and for the
// reference query. Each repetition is one call, so the median and
// p99 aggregates are per call. Also the time of the migration to the
// current schema (a copy of the version-3 history opened once).
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "bench_history.h"
#include "db/search.h"

namespace pelta::db::bench {
namespace {

constexpr std::uint32_t kPageLimit = 100;

Database& history(std::int64_t count, Mix mix) {
  static std::map<std::pair<std::int64_t, Mix>, std::unique_ptr<Database>> open;
  auto& db = open[{count, mix}];
  if (!db) db = open_cached_history(count, mix);
  return *db;
}

using SearchFn = Result<SearchPage> (*)(Database&, const SearchRequest&);

void run_search(benchmark::State& state, std::int64_t count, Mix mix, std::string query,
                SearchFn fn) {
  Database& db = history(count, mix);
  const SearchRequest request{query, SearchFilter::kAll, 0, kPageLimit};
  // One untimed call per database and query brings its pages into memory.
  static std::set<std::tuple<std::int64_t, Mix, std::string>> warmed;
  if (warmed.insert({count, mix, query}).second) benchmark::DoNotOptimize(fn(db, request));
  std::size_t items = 0;
  for (auto _ : state) {
    auto page = fn(db, request);
    if (!page.ok()) {
      state.SkipWithError(page.message().c_str());
      return;
    }
    items = page->items.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["items"] = static_cast<double>(items);
}

double p99(const std::vector<double>& samples) { return percentile(samples, 0.99); }

struct Query {
  const char* name;
  std::string text;
};

// The benchmark's own history: its frequent and rare words.
std::vector<Query> generated_queries() {
  return {
      {"empty", ""},
      {"short_rare_1", "9"},
      {"short_rare", kRareShortWord},
      {"short_common_1", "e"},
      {"chinese_rare", kRareChineseWord},
      {"chinese_common", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"short_no_hit", "zq"},
      {"long_no_hit", "xylophone"},
      {"one_long_word", kCommonWord},
      {"two_long", std::string(kCommonWord) + " " + kSecondCommonWord},
      {"three_long", std::string(kCommonWord) + " " + kSecondCommonWord + " const"},
      {"two_long_one_short",
       std::string(kCommonWord) + " " + kSecondCommonWord + " " + kCommonShortWord},
      {"long_and_rare_short", std::string(kCommonWord) + " " + kRareShortWord},
  };
}

// The desktop mix: words of licences, code, shell lines and Chinese text,
// common and rare, alone and together.
std::vector<Query> desktop_queries() {
  return {
      {"license_warranty_of", "license warranty of"},
      {"include_stdio", "include stdio"},
      {"de", "\xE7\x9A\x84"},                    // the most common Chinese character
      {"zhongguo", "\xE4\xB8\xAD\xE5\x9B\xBD"},  // "China", two characters
      {"de_zhongguo", "\xE7\x9A\x84 \xE4\xB8\xAD\xE5\x9B\xBD"},
      {"zq", "zq"},
      {"a", "a"},
      {"return", "return"},
      {"static_const", "static const"},
      {"xyzzy", "xyzzy"},
      {"copyright_holders_liable", "copyright holders liable"},
      {"merchantability_fitness", "merchantability fitness particular purpose"},
      {"https_github", "https github"},
      {"sudo_apt_install", "sudo apt install"},
      {"git_checkout_feature", "git checkout feature"},
      {"documentation_configuration", "documentation configuration"},
      {"define_max", "define _max"},
      {"typedef_struct_size", "typedef struct _size_t"},
      {"of_the_a", "of the a"},
      {"license_xyzzy", "license xyzzy"},
  };
}

void register_all() {
  for (Mix mix : {Mix::kGenerated, Mix::kDesktop}) {
    const std::string prefix = mix == Mix::kDesktop ? "desktop_" : "";
    const auto queries = mix == Mix::kDesktop ? desktop_queries() : generated_queries();
    for (std::int64_t count : {100'000, 1'000'000}) {
      for (const Query& query : queries) {
        for (const auto& [form, fn] :
             {std::pair<const char*, SearchFn>{"search", &search},
              std::pair<const char*, SearchFn>{"reference", &search_reference}}) {
          const std::string name =
              std::string(form) + "/" + prefix + query.name + "/" + std::to_string(count);
          const bool reference = std::string(form) == "reference";
          const int repetitions = reference ? (count >= 1'000'000 ? 5 : 25) : 100;
          benchmark::RegisterBenchmark(
              name.c_str(), [count, mix, text = query.text,
                             fn = fn](benchmark::State& s) { run_search(s, count, mix, text, fn); })
              ->Iterations(1)
              ->Repetitions(repetitions)
              ->ComputeStatistics("p99", p99)
              ->ReportAggregatesOnly(true)
              ->UseRealTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

void BM_MigrationFromVersion3(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const auto source = cached_v3_history(count);
  const auto target = cache_dir() / "migration-scratch.db";
  for (auto _ : state) state.SetIterationTime(migrate_copy(source, target));
  for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(target.string() + side);
}
BENCHMARK(BM_MigrationFromVersion3)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pelta::db::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The migration's progress lines go to a log beside the cached histories.
  std::filesystem::create_directories(pelta::db::bench::cache_dir());
  pelta::open_log(pelta::db::bench::cache_dir() / "db_bench.log");
  pelta::db::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
