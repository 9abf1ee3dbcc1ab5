// Benchmarks of text preparation, the text fingerprint and every transform
// on a 1,000,000-character text.
#include <benchmark/benchmark.h>

#include <string>

#include "rich/fingerprint.h"
#include "rich/text_prepare.h"
#include "rich/unicode_text.h"
#include "transform/placeholders.h"
#include "transform/transforms.h"

namespace pelta::bench {
namespace {

constexpr std::size_t kChars = 1'000'000;

// Prose-like UTF-16 text: words, punctuation and line breaks; with
// `non_ascii` one character in eight is outside ASCII (é, €, Greek).
std::u16string sample_units(bool non_ascii) {
  static const char16_t kWords[] = u"the quick brown fox jumps over a lazy dog, don't stop\r\n";
  static const char16_t kExtra[] = {0x00e9, 0x20ac, 0x03a3, 0x00df};
  std::u16string units;
  units.reserve(kChars);
  for (std::size_t i = 0; units.size() < kChars; ++i) {
    if (non_ascii && i % 8 == 0) {
      units.push_back(kExtra[i / 8 % 4]);
    } else {
      units.push_back(kWords[i % (sizeof kWords / sizeof kWords[0] - 1)]);
    }
  }
  return units;
}

void BM_PrepareText(benchmark::State& state) {
  const std::u16string units = sample_units(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(rich::prepare_text(units));
}
BENCHMARK(BM_PrepareText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextFingerprint(benchmark::State& state) {
  const std::string text = rich::utf16_to_utf8(sample_units(state.range(0) != 0));
  for (auto _ : state) benchmark::DoNotOptimize(rich::text_fingerprint(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextFingerprint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What capture does with a text: prepare, fingerprint, count.
void BM_PrepareAndFingerprint(benchmark::State& state) {
  const std::u16string units = sample_units(state.range(0) != 0);
  for (auto _ : state) {
    rich::PreparedText p = rich::prepare_text(units);
    benchmark::DoNotOptimize(rich::text_fingerprint(p.text));
    benchmark::DoNotOptimize(rich::char_count(p.text));
    benchmark::DoNotOptimize(rich::line_count(p.text));
  }
}
BENCHMARK(BM_PrepareAndFingerprint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Transform(benchmark::State& state) {
  const std::string text = rich::utf16_to_utf8(sample_units(state.range(1) != 0));
  const auto transform = static_cast<transform::Transform>(state.range(0));
  state.SetLabel(std::string(transform::transform_name(transform)));
  for (auto _ : state) benchmark::DoNotOptimize(transform::apply_transform(transform, text));
}
// First argument: plain, trim, singleLine, upper, lower, title; second:
// ASCII only (0) or mixed (1).
BENCHMARK(BM_Transform)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_ExpandPlaceholders(benchmark::State& state) {
  std::string text;
  while (text.size() < kChars) text += "Dear {clipboard}, on {weekday} {date} at {time}: {{x} ";
  const transform::LocalStamp stamp{2024, 3, 7, 9, 5, 4};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        transform::expand_placeholders(text, stamp, [] { return std::string("Sam"); }));
  }
}
BENCHMARK(BM_ExpandPlaceholders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::bench

BENCHMARK_MAIN();
