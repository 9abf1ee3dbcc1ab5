// Benchmarks of the image pipeline: a 1920 × 1080 screenshot and a
// 40-megapixel picture arriving as 32-bit bitmaps (decode, PNG encode,
// thumbnail, fingerprint), PNG decoding, and PNG encoder settings.
#include <benchmark/benchmark.h>

#include "bench/rich/synthetic_images.h"
#include "rich/dib_decode.h"
#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "rich/image_pipeline.h"
#include "rich/png_codec.h"
#include "rich/thumbnail.h"

namespace pelta::bench {
namespace {

using rich::ClipboardImageKind;
using rich::PngEncodeOptions;

// Bitmap as a screenshot tool puts it on the clipboard: BI_RGB 32-bit,
// bottom-up, alpha 0 everywhere.
std::vector<std::uint8_t> screenshot_dib(std::uint32_t width, std::uint32_t height,
                                         bool noisy = true) {
  std::vector<std::uint8_t> dib = rich::image_to_dib(synthetic_screenshot(width, height, noisy));
  for (std::size_t i = rich::kDibHeaderBytes + 3; i < dib.size(); i += 4) dib[i] = 0;
  return dib;
}

PngEncodeOptions options_for(int which) {
  return which == 0 ? PngEncodeOptions{} : rich::library_default_png_options();
}

void BM_Pipeline(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const PngEncodeOptions options = options_for(static_cast<int>(state.range(2)));
  // The 40-megapixel picture is the smooth variant: a noisy one would
  // exceed the 20 MiB stored-PNG limit and stop before the thumbnail.
  const bool noisy = std::uint64_t{width} * height < 10'000'000;
  const std::vector<std::uint8_t> dib = screenshot_dib(width, height, noisy);
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    rich::ImagePipelineResult r =
        rich::prepare_clipboard_image(ClipboardImageKind::kDib, dib, options);
    if (r.outcome != rich::ImagePipelineResult::Outcome::kReady) {
      state.SkipWithError(r.outcome == rich::ImagePipelineResult::Outcome::kStoredTooLarge
                              ? "stored PNG over the limit"
                              : "pipeline failed");
      break;
    }
    png_bytes = r.image.png.size();
    benchmark::DoNotOptimize(r.image.hash);
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
}
// Arguments: width, height, 0 = chosen encoder settings / 1 = libspng defaults.
// CPU time is that of the whole process (the helper thread included).
BENCHMARK(BM_Pipeline)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Pipeline)
    ->Args({8000, 5000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_PipelineStage(benchmark::State& state) {
  const rich::Image image = synthetic_screenshot(1920, 1080);
  const std::vector<std::uint8_t> dib = screenshot_dib(1920, 1080);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(rich::decode_dib(dib));
        break;
      case 1:
        benchmark::DoNotOptimize(rich::encode_png(image));
        break;
      case 2:
        benchmark::DoNotOptimize(rich::make_thumbnail(image));
        break;
      default:
        benchmark::DoNotOptimize(rich::image_fingerprint(image));
        break;
    }
  }
}
void BM_Encode40Mp(benchmark::State& state) {
  const rich::Image image = synthetic_screenshot(8000, 5000, false);
  const PngEncodeOptions options{1, 3, static_cast<int>(state.range(0))};
  std::size_t bytes = 0;
  for (auto _ : state) bytes = rich::encode_png(image, options).value().size();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode40Mp)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(1);
// 0 = DIB decode, 1 = PNG encode, 2 = thumbnail, 3 = fingerprint.
BENCHMARK(BM_PipelineStage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
  const rich::Image image = synthetic_screenshot(1920, 1080);
  const auto png = rich::encode_png(image, options_for(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto decoded = rich::decode_clipboard_png(png.value());
    benchmark::DoNotOptimize(decoded);
  }
}
// 0 = stored by this program, 1 = written with libspng defaults.
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PngEncodeSettings(benchmark::State& state) {
  const rich::Image image = synthetic_screenshot(1920, 1080);
  const PngEncodeOptions options{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                 static_cast<int>(state.range(2))};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = rich::encode_png(image, options);
    bytes = png.value().size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
// level, zlib strategy (0 default, 1 filtered, 3 RLE), libspng filter set
// (8 none, 16 sub, 32 up, 248 adaptive among all).
BENCHMARK(BM_PngEncodeSettings)
    ->Args({6, 1, 248})
    ->Args({1, 0, 248})
    ->Args({1, 3, 248})
    ->Args({1, 3, 16})
    ->Args({1, 3, 48})
    ->Args({1, 3, 32})
    ->Args({1, 0, 16})
    ->Args({1, 3, 8})
    ->Args({2, 0, 16})
    ->Args({1, 2, 16})
    ->Args({1, 2, 32})
    ->Args({0, 0, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelta::bench

BENCHMARK_MAIN();
