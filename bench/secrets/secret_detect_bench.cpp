// Benchmarks of secret detection: a 200-character text of each shape the
// detector reads closely, and prose of growing length to show the cost is
// linear.
#include <benchmark/benchmark.h>

#include <string>

#include "secrets/secret_detect.h"

namespace pelta::bench {
namespace {

constexpr std::size_t kShortText = 200;

// Prose with URLs, numbers and identifiers, repeated to `length` bytes.
std::string prose(std::size_t length) {
  static const std::string kSample =
      "See https://example.com/items?id=42&sk=abc for the v1.2.3 notes; call getItemById2 "
      "at 12:30:45, card ending 4242, key AKIA-style ids and eyJ tokens are not here.\n";
  std::string out;
  while (out.size() < length) out += kSample;
  out.resize(length);
  return out;
}

// Token-like characters without white space: the worst case for the
// password rule and the token scan.
std::string token_like(std::size_t length) {
  static const std::string kSample = "Xk9#mPq2$LzR7w-sk_eyJ.ghp_AKIA/";
  std::string out;
  while (out.size() < length) out += kSample;
  out.resize(length);
  return out;
}

// Detection over the text `make` builds at the benchmark's length, with
// the length as the complexity argument.
void detect_at_length(benchmark::State& state, std::string (*make)(std::size_t)) {
  const std::string text = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(secrets::detect_secret(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_DetectProse(benchmark::State& state) { detect_at_length(state, prose); }
void BM_DetectTokenLike(benchmark::State& state) { detect_at_length(state, token_like); }
BENCHMARK(BM_DetectProse)
    ->RangeMultiplier(10)
    ->Range(200, 2'000'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectTokenLike)
    ->RangeMultiplier(10)
    ->Range(200, 2'000'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// A 200-character text that is a secret of one kind (found late: the
// private key block ends the text).
void BM_DetectShortSecret(benchmark::State& state) {
  std::string text = prose(kShortText - 40) + "\n-----BEGIN EC PRIVATE KEY-----\n";
  for (auto _ : state) benchmark::DoNotOptimize(secrets::detect_secret(text));
}
BENCHMARK(BM_DetectShortSecret)->Unit(benchmark::kMicrosecond);

// A password-like one-line text of the longest judged length.
void BM_DetectPassword(benchmark::State& state) {
  const std::string text = token_like(128);
  for (auto _ : state) benchmark::DoNotOptimize(secrets::detect_secret(text));
}
BENCHMARK(BM_DetectPassword)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelta::bench

BENCHMARK_MAIN();
