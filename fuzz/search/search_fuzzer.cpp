// libFuzzer target: the search query planner on arbitrary queries, run
// against a small in-memory history. The command's search (with the recency
// walk forced on) and the reference query must give the same page; a query
// that is valid UTF-8 never fails.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.h"
#include "db/fold.h"
#include "db/gram_index.h"
#include "db/schema.h"
#include "db/search.h"
#include "db/search_walk.h"
#include "db/snippets.h"
#include "db/unicode.h"
#include "rich/unicode_text.h"

namespace {

using namespace pelta::db;

// Texts with mixed case, full case mappings, quotes, FTS syntax and
// multi-byte characters, so every word class meets matches.
constexpr std::string_view kTexts[] = {
    "Hello World",         "hello\tworld again", "İstanbul straße",   "ÀÉÎÕÜ àéîõü",
    "quote \"inside\" it", "a AND b OR c NOT d", "x* ^start NEAR(y)", "日本語のテキスト",
    "emoji 😀 text 😀",      "line\r\nbreaks\n",   "ǅungla ΣΊΣΥΦΟΣ",    "ab cd ef gh",
    "aaa aaaa aaaaa",      "{clipboard} {date}", "tab\there",         "zero width \u200b x",
};

constexpr int kRounds = 3;

std::int64_t entry_count(Database& db) {
  auto count = db.prepare("SELECT COUNT(*) FROM entries");
  if (!count.ok() || !count->step().ok()) std::abort();
  return count->column_int64(0);
}

Database& history() {
  static const std::unique_ptr<Database> db = [] {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      std::abort();
    }
    auto made = std::make_unique<Database>(raw);
    if (register_fold_contains(raw) != SQLITE_OK || !register_gram_tokenizer(*made).ok()) {
      std::abort();
    }
    for (const auto& step : kMigrations) {
      if (!made->exec(step.script).ok()) std::abort();
      if (step.populate != nullptr && !step.populate(*made).ok()) std::abort();
    }
    // One statement per row: a statement that ran to its end takes no new
    // bindings until it is reset, which releasing it does.
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        const std::int64_t n = round * 100 + static_cast<std::int64_t>(i);
        auto insert = made->prepare(
            "INSERT INTO entries(content, hash, char_count, line_count, created_at, "
            "last_used_at, favorite, kind) VALUES (?1, ?2, length(?1), 1, ?3, ?3, ?4, ?5)");
        if (!insert.ok()) std::abort();
        insert->bind(1, std::string(kTexts[i]) + " #" + std::to_string(n))
            .bind(2, "h" + std::to_string(n))
            .bind(3, n % 7 == 0 ? 5 : n)  // equal times, ordered by id
            .bind(4, std::int64_t{n % 5 == 0})
            .bind(5, std::string_view(n % 6 == 0 ? "image" : "text"));
        if (auto ran = insert->run(); !ran.ok()) {
          std::fprintf(stderr, "history insert failed: %s\n", ran.message().c_str());
          std::abort();
        }
      }
    }
    if (entry_count(*made) != kRounds * static_cast<std::int64_t>(std::size(kTexts))) {
      std::fprintf(stderr, "history has the wrong number of items\n");
      std::abort();
    }
    for (std::size_t i = 0; i < std::size(kTexts); i += 3) {
      if (!create_snippet(*made, "snippet " + std::to_string(i), std::string(kTexts[i]),
                          static_cast<std::int64_t>(i))
               .ok()) {
        std::abort();
      }
    }
    return made;
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  SearchRequest request;
  request.filter = static_cast<SearchFilter>(data[0] & 3);
  request.offset = data[1] & 7;
  request.limit = data[2] & 15;
  const std::string_view raw(reinterpret_cast<const char*>(data + 3), size - 3);
  // Mostly valid text, as the front end sends; sometimes raw bytes.
  request.query = (data[0] & 0x80) != 0 ? std::string(raw) : pelta::rich::utf8_lossy(raw);

  Database& db = history();
  const search_internal::WalkTuning eager{.frequent_match_count = 1, .walk_budget_rows = 8};
  auto walked = search_internal::search_with_tuning(db, request, eager);
  auto reference = search_reference(db, request);
  if (!is_valid_utf8(request.query)) {
    if (walked.ok() || reference.ok()) std::abort();
    return 0;
  }
  if (!walked.ok() || !reference.ok()) std::abort();
  if (*walked != *reference) std::abort();
  auto plain = search(db, request);
  if (!plain.ok() || *plain != *reference) std::abort();
  if (db.cached_statement_count() > kMaxCachedStatements) std::abort();
  return 0;
}
