// Search speed on generated histories of 100,000 and 1,000,000 items: the
// first page (limit 100) of the query mix, for the command's search and
// for the reference query. Each repetition is one call, so the median and
// p99 aggregates are per call.
#include <benchmark/benchmark.h>

#include <map>
#include <set>

#include "bench_history.h"
#include "db/search.h"

namespace pelta::db::bench {
namespace {

constexpr std::uint32_t kPageLimit = 100;

Database& history(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<Database>> open;
  auto& db = open[count];
  if (!db) db = open_cached_history(count);
  return *db;
}

using SearchFn = Result<SearchPage> (*)(Database&, const SearchRequest&);

void run_search(benchmark::State& state, std::int64_t count, std::string query, SearchFn fn) {
  Database& db = history(count);
  const SearchRequest request{query, SearchFilter::kAll, 0, kPageLimit};
  // One untimed call per database and query brings its pages into memory.
  static std::set<std::pair<std::int64_t, std::string>> warmed;
  if (warmed.insert({count, query}).second) benchmark::DoNotOptimize(fn(db, request));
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

void register_all() {
  struct Query {
    const char* name;
    std::string text;
  };
  const Query queries[] = {
      {"empty", ""},
      {"one_long_word", kCommonWord},
      {"two_long_one_short",
       std::string(kCommonWord) + " " + kSecondCommonWord + " " + kCommonShortWord},
      {"short_rare", kRareShortWord},
  };
  for (std::int64_t count : {100'000, 1'000'000}) {
    for (const Query& query : queries) {
      for (const auto& [form, fn] :
           {std::pair<const char*, SearchFn>{"search", &search},
            std::pair<const char*, SearchFn>{"reference", &search_reference}}) {
        const std::string name = std::string(form) + "/" + query.name + "/" + std::to_string(count);
        const bool slow = count >= 1'000'000 || std::string(form) == "reference";
        benchmark::RegisterBenchmark(name.c_str(),
                                     [count, text = query.text, fn = fn](benchmark::State& s) {
                                       run_search(s, count, text, fn);
                                     })
            ->Iterations(1)
            ->Repetitions(slow ? 25 : 100)
            ->ComputeStatistics("p99", p99)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace
}  // namespace pelta::db::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pelta::db::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
