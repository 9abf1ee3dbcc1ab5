// Benchmarks of one media answer for a picture: a 1920 × 1080 screenshot
// copied as another program wrote it (libspng's default settings) and a
// 400 × 225 thumbnail, served as stored and re-encoded by our codec.
#include <benchmark/benchmark.h>

#include "bench/rich/synthetic_images.h"
#include "media/media_handler.h"
#include "rich/png_codec.h"

namespace pelta::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes stored_png(std::uint32_t width, std::uint32_t height) {
  return rich::encode_png(synthetic_screenshot(width, height), rich::library_default_png_options())
      .value();
}

// range(0): 0 = screenshot, 1 = thumbnail; range(1): 0 = as stored (inside
// the sandbox), 1 = re-encoded (without it).
void BM_ServeImage(benchmark::State& state) {
  const bool thumb = state.range(0) == 1;
  const Bytes png = thumb ? stored_png(400, 225) : stored_png(1920, 1080);
  const media::EntryDataReader reader = [&png](std::int64_t,
                                               std::string_view) -> Result<std::optional<Bytes>> {
    return std::optional<Bytes>(png);
  };
  const media::MediaPolicy policy{.html_preview = false, .stored_images = state.range(1) == 0};
  const char* path = thumb ? "/thumb/1" : "/image/1";
  std::size_t bytes = 0;
  for (auto _ : state) {
    media::MediaResponse response = media::serve_media(path, policy, reader);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ServeImage)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::bench

BENCHMARK_MAIN();
