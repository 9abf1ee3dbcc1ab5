// History generator and cache for the storage benchmarks.
#include "bench_history.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "db/open.h"
#include "db/schema.h"
#include "desktop_mix.h"

namespace pelta::db::bench {
namespace {

// Produces SQLite files filled with generated entries and keeps them on disk for later runs.
// open_cached_history() looks for a file at the current schema; when there is none,
// cached_v3_history() supplies a version 3 file, migrate_copy() opens a copy of it, and the result
// is moved into place. Both kinds of file are built under a ".partial" name and renamed last, so
// the existence of the final name means the build was completed. SQLite failures while building
// abort the process, since a benchmark on a half-filled history would give misleading numbers.
const std::vector<std::string> kProse = {
    "the",     "of",       "and",     "to",       "in",       "is",      "you",      "that",
    "it",      "he",       "was",     "for",      "on",       "are",     "as",       "with",
    "his",     "they",     "at",      "be",       "this",     "have",    "from",     "or",
    "one",     "had",      "by",      "word",     "but",      "not",     "what",     "all",
    "were",    "we",       "when",    "your",     "can",      "said",    "there",    "use",
    "each",    "which",    "she",     "do",       "how",      "their",   "if",       "will",
    "up",      "other",    "about",   "out",      "many",     "then",    "them",     "these",
    "some",    "her",      "would",   "make",     "like",     "him",     "into",     "time",
    "has",     "look",     "two",     "more",     "write",    "go",      "see",      "number",
    "Meeting", "tomorrow", "Invoice", "Berlin",   "project",  "release", "draft",    "review",
    "Straße",  "café",     "naïve",   "Zürich",   "résumé",   "über",    "Ärger",    "日本語",
    "😀",       "ΑΘΗΝΑ",    "Москва",  "deadline", "customer", "account", "password", "address"};

// "function", "return" and "id" must stay in this list, because the header names them as words
// that occur often. No entry here or in the other two lists may contain "q9" or the rare Chinese
// word, or they would stop being rare.
const std::vector<std::string> kCode = {"function",
                                        "return",
                                        "const",
                                        "let",
                                        "std::vector<int>",
                                        "auto",
                                        "if (x) {",
                                        "}",
                                        "for (i = 0; i < n; ++i)",
                                        "id",
                                        "null",
                                        "true",
                                        "false",
                                        "self.value = value",
                                        "import os",
                                        "def main():",
                                        "=>",
                                        "SELECT * FROM users WHERE id = ?",
                                        "printf(\"%d\\n\", n);",
                                        "#include <stdio.h>",
                                        "git commit -m",
                                        "npm install",
                                        "x",
                                        "y"};

const std::vector<std::string> kUrls = {"https://example.com/docs/index.html",
                                        "https://github.com/owner/repo/pull/123",
                                        "http://localhost:8080/api/v1/items?id=42",
                                        "https://en.wikipedia.org/wiki/Clipboard",
                                        "mailto:someone@example.org",
                                        "ftp://files.example.net/pub/archive.tar.gz"};

// On Linux /proc/self/exe links to the running program. When the link can't be read, the current
// directory is used instead of throwing.
std::filesystem::path executable_dir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

std::filesystem::path cache_dir() {
  if (const char* dir = std::getenv("PELTA_BENCH_CACHE")) return dir;
  return executable_dir() / "bench-cache";
}

std::string generate_item_text(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // Gives a target of 50 to 2000 bytes.
  const std::size_t target = 50 + random() % 1951;
  std::string text;
  const int style = static_cast<int>(random() % 3);  // 0 prose, 1 code, 2 mixed
  // Both rare flags are drawn for every item, before any text, so the word loop starts at the same
  // point of the random stream whether or not a flag is set.
  bool rare = random() % 20'000 == 0;
  bool rare_chinese = random() % 5'000 == 0;
  while (text.size() < target) {
    // Two picks in a hundred give a URL. In mixed style picks 2 to 39 give code and 40 to 99
    // prose; in code style all of 2 to 99 give code.
    const auto pick = random() % 100;
    if (pick < 2) {
      text += kUrls[random() % kUrls.size()];
    } else if (style == 1 || (style == 2 && pick < 40)) {
      text += kCode[random() % kCode.size()];
    } else {
      text += kProse[random() % kProse.size()];
    }
    // Waiting for half the target puts the word well inside the text: with a target of 1000 it
    // follows the first word that takes the text past 500 bytes.
    if (rare && text.size() > target / 2) {
      text += "q9 ";  // the rarely matching short word, once
      rare = false;
    }
    if (rare_chinese && text.size() > target / 3) {
      text += "\xE4\xB8\xAD\xE5\x9B\xBD ";  // the rare Chinese word, once
      rare_chinese = false;
    }
    text += (random() % 12 == 0) ? "\n" : " ";
  }
  // Cut at a character boundary near the target length.
  std::size_t cut = std::min(text.size(), target);
  while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  // The cut only moves forward, over UTF-8 continuation bytes (binary 10xxxxxx), so a text may
  // exceed its target by up to three bytes, as when the target falls after the first byte of an
  // emoji.
  text.resize(cut);
  return text;
}

void fill_history(Database& db, std::int64_t count, std::uint64_t seed, Mix mix) {
  constexpr std::int64_t kRowsPerTransaction = 5000;
  constexpr std::int64_t kStartMs = 1'600'000'000'000;
  std::mt19937_64 random(seed);
  // The inner loop advances done, so 12,000 rows become transactions of 5000, 5000 and 2000. A
  // count of zero or less writes nothing.
  for (std::int64_t done = 0; done < count;) {
    if (!db.begin_immediate().ok()) std::abort();
    // The hash bound below is made from the seed and row number rather than from the content, so
    // it is unique within one fill even where texts repeat, as the image rows' do.
    auto insert = db.prepare(
        "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
        "favorite, source_exe, kind, width, height, byte_size, formats) "
        "VALUES (?1, ?2, length(?1), 1, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10)");
    if (!insert.ok()) std::abort();
    for (std::int64_t i = 0; i < kRowsPerTransaction && done < count; ++i, ++done) {
      // Rows are created one minute apart. A later use adds up to 400,000,000 ms, about 4.6 days,
      // and so can lift a row past some 6,600 newer ones.
      const std::int64_t created = kStartMs + done * 60'000;
      // One item in ten was used again later, which moves it up the list.
      const std::int64_t used = random() % 10 == 0
                                    ? created + static_cast<std::int64_t>(random() % 400'000'000)
                                    : created;
      const bool image = random() % 30 == 0;
      // XOR with a fixed seed maps different row numbers to different item seeds: with seed 7, row
      // 0 gets 7 and row 1 gets 6. The text generators use engines of their own, so they take
      // nothing from this function's random stream.
      const std::uint64_t item_seed = seed ^ static_cast<std::uint64_t>(done);
      const std::string text = image                  ? "Image 800 × 600"
                               : mix == Mix::kDesktop ? generate_desktop_item(item_seed)
                                                      : generate_item_text(item_seed);
      insert->bind(1, text)
          .bind(2, "hash-" + std::to_string(seed) + "-" + std::to_string(done))
          .bind(3, created)
          .bind(4, used)
          .bind(5, std::int64_t{random() % 50 == 0 ? 1 : 0})
          .bind(6, "C:\\Program Files\\Editor\\editor.exe")
          .bind(7, image ? "image" : "text");
      if (image) {
        insert->bind(8, std::int64_t{800}).bind(9, std::int64_t{120'000}).bind(10, std::int64_t{0});
      } else {
        // The NULLs must be bound explicitly, because sqlite3_reset() keeps old bindings and a
        // text row after an image would otherwise inherit its size.
        insert->bind_null(8).bind_null(9).bind(10, std::int64_t{random() % 4 == 0 ? 1 : 0});
      }
      if (!insert->run().ok()) std::abort();
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      sqlite3_reset(insert->raw());
    }
    // Lets go of the statement before the commit; the next transaction prepares its own.
    insert = Statement();
    if (!db.commit().ok()) std::abort();
  }
}

namespace {

// The folder and file names of the cache: "history-<count>.db" at the
// current schema, "history-<count>.v3.db" at schema version 3; the
// desktop mix's files begin with "desktop-" instead.
std::filesystem::path cache_file(std::int64_t count, const char* suffix, Mix mix) {
  const char* prefix = mix == Mix::kDesktop ? "desktop-" : "history-";
  // The name records the count and mix but nothing about the generators, so after a change to
  // their word lists the old files stay in use until they are deleted.
  return cache_dir() / (prefix + std::to_string(count) + suffix);
}

// Removes the write-ahead log and shared-memory files too, since a leftover log must not end up
// beside a new database of the same name. Files that don't exist are no error.
void remove_database(const std::filesystem::path& path) {
  for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + side);
}

}  // namespace

std::filesystem::path cached_v3_history(std::int64_t count, Mix mix) {
  std::filesystem::create_directories(cache_dir());
  const auto path = cache_file(count, ".v3.db", mix);
  if (std::filesystem::exists(path)) return path;
  const auto partial = cache_file(count, ".v3.partial.db", mix);
  // Clears what an interrupted earlier run may have left.
  remove_database(partial);
  {
    sqlite3* raw = nullptr;
    // Opens the file with SQLite directly, because open_database() would bring it to the current
    // schema.
    if (sqlite3_open(partial.c_str(), &raw) != SQLITE_OK) std::abort();
    Database db(raw);
    // The schema as the version-3 program left it: its three scripts.
    std::string script = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;";
    for (std::size_t step = 0; step < 3; ++step) script += std::string(kMigrations[step].script);
    // user_version records that three migrations have been applied. The auto_vacuum mode of a
    // database that already has tables changes only when VACUUM rebuilds it, hence the VACUUM that
    // follows, run apart from the script.
    script += "PRAGMA user_version = 3; PRAGMA auto_vacuum = INCREMENTAL;";
    if (!db.exec(script).ok() || !db.exec("VACUUM").ok()) std::abort();
    std::fprintf(stderr, "generating %lld items into %s\n", static_cast<long long>(count),
                 path.c_str());
    fill_history(db, count, 7, mix);
    // Moves everything from the write-ahead log into the main file, as the rename and later copies
    // take only that file.
    if (!db.exec("PRAGMA wal_checkpoint(TRUNCATE)").ok()) std::abort();
  }
  std::filesystem::rename(partial, path);
  return path;
}

double migrate_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  remove_database(to);
  // Copies the main file alone, so the source must have been checkpointed and must not be in use
  // by a writer.
  std::filesystem::copy_file(from, to);
  // The clock starts after the copying. The measured span covers opening with its migration, the
  // checkpoint, and the end of the scope that destroys the database object.
  const auto start = std::chrono::steady_clock::now();
  {
    auto db = open_database(to);
    if (!db.ok()) {
      std::fprintf(stderr, "migration failed: %s\n", db.message().c_str());
      std::abort();
    }
    static_cast<void>((*db)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Done after the time is taken. The version 3 data still exists in the source file.
  std::filesystem::remove(backup_path(to, 3));
  return seconds;
}

std::unique_ptr<Database> open_cached_history(std::int64_t count, Mix mix) {
  const auto path = cache_file(count, ".db", mix);
  if (!std::filesystem::exists(path)) {
    // The current schema's indexes are built by the migration, as on a
    // user's machine after an update.
    const auto partial = cache_file(count, ".partial.db", mix);
    // The argument is evaluated first, so the version 3 file and the cache folder exist before the
    // copy is made.
    const double seconds = migrate_copy(cached_v3_history(count, mix), partial);
    std::fprintf(stderr, "migrated %lld items in %.1f s\n", static_cast<long long>(count), seconds);
    std::filesystem::rename(partial, path);
  }
  auto db = open_database(path);
  if (!db.ok()) std::abort();
  return std::move(db).value();
}

// Drops the returned handle at once, so the database is closed again by the time the caller gets
// the path.
std::filesystem::path cached_history(std::int64_t count, Mix mix) {
  open_cached_history(count, mix);
  return cache_file(count, ".db", mix);
}

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Nearest-rank method with a rank counted from 1: for 5 samples and 0.5, ceil(2.5) = 3 selects
  // index 2. Fraction 0 gives the smallest sample, and a fraction above 1 is held to the largest.
  // The samples come by value, so sorting leaves the caller's order alone.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * samples.size()));
  return samples[std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace pelta::db::bench
