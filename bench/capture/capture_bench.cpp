// Benchmarks: a clipboard-change notification of a 200-character text and
// of a 1920 × 1080 bitmap, up to "history-changed", and the paste command's
// own work (its waits run on the fake clock and cost nothing), each against
// a real database file holding 10,000 entries. Each reports the median and
// 99th percentile of single runs as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "capture/capture_store.h"
#include "capture/listener.h"
#include "paste/paste_command.h"
#include "popup/popup.h"
#include "rich/dib_encode.h"
#include "rich/fingerprint.h"
#include "state/events.h"
#include "support/fake_core.h"

namespace pelta {
namespace {

// Times three whole operations against a FakeCore whose database is filled with this many rows
// first: storing a copied text, storing a copied bitmap, and running the paste command. Each
// benchmark hands timed() a setup step, which changes the clipboard or shows the popup off the
// clock, and a body, which is the only part measured. Both capture benchmarks go through notify(),
// so the work is done on the calling thread's path into the listener. After or during the runs
// each benchmark checks that the work really happened, because a capture or paste that gave up
// early would otherwise look fast.
constexpr int kHistoryEntries = 10'000;

// The leading number keeps texts for different n distinct, so n must be non-negative and length
// must leave room for it. Since 7 is -1 modulo 8, the words are walked backwards from n: n = 1
// picks indexes 1, 0, 7, 6 and so on.
std::string sample_text(int n, std::size_t length) {
  static const char* kWords[] = {"clipboard",  "history", "https://example.org/a?b=c",
                                 "int main()", "paste",   "Ünïcødé",
                                 "the",        "quick"};
  std::string text = std::to_string(n) + " ";
  for (int i = 0; text.size() < length; ++i) {
    text += kWords[(n + i * 7) % 8];
    text += ' ';
  }
  text.resize(length);
  return text;
}

// Holds the database mutex for the whole fill and puts all rows into one transaction; without it
// each insert would be a commit of its own.
void fill_history(testing::FakeCore& core) {
  std::lock_guard lock(core.state().db_mutex);
  auto& db = core.database();
  (void)db.exec("BEGIN");
  for (int i = 0; i < kHistoryEntries; ++i) {
    // Lengths run from 50 to 449 bytes: row 0 gets 50, row 11 gets 50 + 407 % 400 = 57.
    const std::string text = sample_text(i, 50 + (i * 37) % 400);
    auto insert = db.prepare(
        "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at) "
        "VALUES (?1, ?2, ?3, 1, ?4, ?4)");
    insert->bind(1, std::string_view(text))
        .bind(2, std::string_view(rich::text_fingerprint(text)))
        .bind(3, static_cast<std::int64_t>(text.size()))
        .bind(4, std::int64_t{1'700'000'000'000} + i);
    (void)insert->run();
  }
  (void)db.exec("COMMIT");
}

// Runs `body` once per iteration with manual timing and reports p50/p99.
template <typename Setup, typename Body>
void timed(benchmark::State& state, Setup&& setup, Body&& body) {
  std::vector<double> samples;
  for (auto _ : state) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    // The registrations use UseManualTime(), so this value is what the library reports, and the
    // time spent in setup() stays out of it.
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  state.counters["p50_us"] = samples[samples.size() / 2];
  // The samples are sorted, so with 2000 runs this is index 1980, which leaves 19 slower ones.
  // With 60 runs it is index 59, the slowest run.
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

bool notify(testing::FakeCore& core) {
  return capture::handle_listener_event(core.ctx(), platform::FakeListenerHost::kListenerWindow,
                                        capture::ListenerEvent::kClipboardChanged);
}

// Template argument: maxEntries. At 10,000 every capture also prunes one row; at
// 1,000,000 the prune removes nothing (the cost of the insert alone).
template <std::uint32_t kMaxEntries>
void BM_TextNotificationToHistoryChanged(benchmark::State& state) {
  testing::FakeCore core;
  fill_history(core);
  core.state().settings.max_entries = kMaxEntries;
  const auto editor = core.OpenApp(100, "/usr/bin/gedit", "notes");
  int n = 0;
  int events = 0;
  // Counts the history-changed events as they are emitted, for comparison with the number of texts
  // set.
  core.fakes().shell.SetEmitObserver(
      [&](std::string_view e) { events += e == app::kHistoryChanged ? 1 : 0; });
  timed(
      state,
      [&] {
        // Numbers start above the filled rows, so each text is new to the history.
        core.fakes().clipboard.SetText(editor, sample_text(kHistoryEntries + ++n, 200));
        core.fakes().clock.Advance(std::chrono::milliseconds(1));
      },
      [&] { notify(core); });
  // Requires exactly one event per iteration; both counters rise by one in each round.
  if (events != n) state.SkipWithError("a capture was not announced");
}
// A fixed iteration count also keeps the library from calling the function repeatedly to find one,
// which would fill the history again each time.
BENCHMARK_TEMPLATE(BM_TextNotificationToHistoryChanged, 10'000)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TextNotificationToHistoryChanged, 1'000'000)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_BitmapNotificationToHistoryChanged(benchmark::State& state) {
  testing::FakeCore core;
  fill_history(core);
  const auto paint = core.OpenApp(101, "/usr/bin/screenshot", "shot");
  rich::Image image{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u)};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const std::size_t pixel = i / 4;
    const std::size_t x = pixel % 1920, y = pixel / 1920;
    // A screenshot-like picture: flat panels, text-like stripes, a gradient.
    image.rgba[i] = static_cast<std::uint8_t>(y < 40 ? 32 : (x / 240) * 30);
    image.rgba[i + 1] = static_cast<std::uint8_t>((y % 24 < 2 && x > 300) ? 10 : 230);
    image.rgba[i + 2] = static_cast<std::uint8_t>(x * 255 / 1920);
    image.rgba[i + 3] = 255;
  }
  int n = 0;
  timed(
      state,
      [&] {
        // Only the first pixel changes, through two bytes of the counter, which is enough to make
        // the picture's bytes differ. Encoding it belongs to the setup and is not measured.
        image.rgba[0] = static_cast<std::uint8_t>(++n);  // a new picture each time
        image.rgba[1] = static_cast<std::uint8_t>(n >> 8);
        core.fakes().clipboard.SetContents(paint,
                                           {{platform::kFormatDib, rich::image_to_dib(image)}});
        core.fakes().clock.Advance(std::chrono::milliseconds(1));
      },
      [&] { notify(core); });
  if (core.Count("SELECT COUNT(*) FROM entries WHERE kind = 'image'") < 1) {
    state.SkipWithError("no image stored");
  }
}
BENCHMARK(BM_BitmapNotificationToHistoryChanged)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

void BM_PasteCommandOwnWork(benchmark::State& state) {
  testing::FakeCore core;
  fill_history(core);
  const auto editor = core.OpenApp(100, "/usr/bin/gedit", "notes");
  (void)editor;
  // Gives the pasted entry rich data of 2000 and 1500 bytes besides its 200-byte text. Filled row
  // 1 starts with the same words but is only 87 bytes long, so the two texts differ.
  capture::RichForms forms{std::vector<std::uint8_t>(2000, 'h'),
                           std::vector<std::uint8_t>(1500, 'r'), std::nullopt};
  (void)capture::capture_text(core.ctx(), sample_text(1, 200), forms, std::nullopt);
  // Relies on the entry just captured having the highest id.
  const std::int64_t id = core.Count("SELECT MAX(id) FROM entries");
  timed(
      state,
      [&] {
        // Each paste starts from a shown popup, so it has to be shown again before every run.
        app::show_popup(core.ctx(), true);
        core.fakes().keyboard.ClearSentBatches();
      },
      [&] {
        auto outcome = paste::run_paste(
            core.ctx(), {paste::ItemKind::kEntry, id, paste::PasteMode::kPaste, std::nullopt});
        if (!outcome.ok() || outcome->status != paste::PasteOutcome::Status::kPasted) {
          state.SkipWithError("paste failed");
        }
      });
}
BENCHMARK(BM_PasteCommandOwnWork)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelta

// Stands outside the namespaces because it defines the program's main().
BENCHMARK_MAIN();
