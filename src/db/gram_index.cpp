// The "pelta_grams" tokenizer (distinct one- and two-character sequences
// of the lower-cased text), the query-side expression of a short word and
// the first build of the index for existing rows.
#include "db/gram_index.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <vector>

#include "base/log.h"
#include "db/fts5_api.h"
#include "db/unicode.h"

namespace pelta::db {
namespace {

// Rows indexed per statement of the first build, and how often it logs.
constexpr std::int64_t kBuildBatchRows = 20'000;
constexpr std::int64_t kBuildLogSteps = 10;

// A gram as one number: (first + 1) << 22 | (second + 1), second + 1 = 0
// for a single character. Scalar values fit in 21 bits.
using GramKey = std::uint64_t;
constexpr int kScalarBits = 22;
constexpr GramKey kScalarMask = (GramKey{1} << kScalarBits) - 1;

GramKey single_key(UChar32 c) { return static_cast<GramKey>(c + 1) << kScalarBits; }
GramKey pair_key(UChar32 first, UChar32 second) {
  return single_key(first) | static_cast<GramKey>(second + 1);
}

// The characters no gram holds: Unicode White_Space, fixed here rather
// than taken from the query's word splitting, because the stored index
// depends on it (a change would need the index rebuilt). Query words never
// hold them, whatever else the splitting treats as a separator.
bool is_gram_separator(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// The tokenizer instance: scratch space reused across documents.
struct GramTokenizer {
  std::vector<GramKey> keys;
};

int create_tokenizer(void* /*context*/, const char** /*args*/, int arg_count, Fts5Tokenizer** out) {
  if (arg_count != 0) return SQLITE_ERROR;
  auto* tokenizer = new (std::nothrow) GramTokenizer();
  if (tokenizer == nullptr) return SQLITE_NOMEM;
  *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer);
  return SQLITE_OK;
}

void delete_tokenizer(Fts5Tokenizer* tokenizer) {
  delete reinterpret_cast<GramTokenizer*>(tokenizer);
}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// A query phrase is one gram already lower-cased by the caller
// (gram_expression); a document is lower-cased here with the same
// function as fold_contains and cut into its distinct grams. Text that is
// not valid UTF-8 gives no grams, as fold_contains sees it as empty.
int tokenize(Fts5Tokenizer* instance, void* context, int flags, const char* text, int size,
             TokenCallback on_token) {
  if (size <= 0) return SQLITE_OK;
  if ((flags & kFts5TokenizeQuery) != 0) return on_token(context, 0, text, size, 0, size);
  const std::string_view input(text, static_cast<std::size_t>(size));
  if (!is_valid_utf8(input)) return SQLITE_OK;
  const std::string lowered = fold_lower(input);
  auto& keys = reinterpret_cast<GramTokenizer*>(instance)->keys;
  keys.clear();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(lowered.data());
  const auto length = static_cast<std::int32_t>(lowered.size());
  std::int32_t offset = 0;
  UChar32 previous = -1;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0 || is_gram_separator(c)) {
      previous = -1;
      continue;
    }
    keys.push_back(single_key(c));
    if (previous >= 0) keys.push_back(pair_key(previous, c));
    previous = c;
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (GramKey key : keys) {
    char token[2 * U8_MAX_LENGTH];
    std::int32_t written = 0;
    U8_APPEND_UNSAFE(token, written, static_cast<UChar32>((key >> kScalarBits) - 1));
    if ((key & kScalarMask) != 0) {
      U8_APPEND_UNSAFE(token, written, static_cast<UChar32>((key & kScalarMask) - 1));
    }
    if (const int rc = on_token(context, 0, token, written, 0, 0); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

void append_phrase(std::string& expression, std::string_view gram) {
  if (!expression.empty()) expression += " AND ";
  expression += fts5_phrase(gram);
}

// The end id and the size of the next batch after `last_id`.
Status next_batch(Database& db, std::int64_t last_id, std::int64_t& end_id, std::int64_t& rows) {
  auto statement = db.prepare(
      "SELECT max(id), count(*) FROM (SELECT id FROM entries WHERE id > ?1 ORDER BY id LIMIT ?2)");
  if (!statement.ok()) return statement.error();
  auto row = statement->bind(1, last_id).bind(2, kBuildBatchRows).step();
  if (!row.ok()) return row.error();
  end_id = *row ? statement->column_int64(0) : last_id;
  rows = *row ? statement->column_int64(1) : 0;
  return {};
}

}  // namespace

Status register_gram_tokenizer(Database& db) {
  auto api = find_fts5_api(db);
  if (!api.ok()) return api.error();
  fts5_tokenizer methods{&create_tokenizer, &delete_tokenizer, &tokenize};
  if ((*api)->xCreateTokenizer(*api, kGramTokenizerName, nullptr, &methods, nullptr) != SQLITE_OK) {
    return MakeError(db.last_error());
  }
  return {};
}

std::optional<std::string> gram_expression(std::string_view folded_word) {
  std::vector<std::string_view> scalars;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(folded_word.data());
  const auto length = static_cast<std::int32_t>(folded_word.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c <= 0 || is_gram_separator(c)) return std::nullopt;
    scalars.push_back(folded_word.substr(static_cast<std::size_t>(start),
                                         static_cast<std::size_t>(offset - start)));
  }
  if (scalars.empty()) return std::nullopt;
  std::string expression;
  if (scalars.size() == 1) append_phrase(expression, scalars.front());
  for (std::size_t i = 1; i < scalars.size(); ++i) {
    const std::size_t start = static_cast<std::size_t>(scalars[i - 1].data() - folded_word.data());
    append_phrase(expression, folded_word.substr(start, scalars[i - 1].size() + scalars[i].size()));
  }
  return expression;
}

Status build_gram_index(Database& db) {
  const auto started = std::chrono::steady_clock::now();
  std::int64_t total = 0;
  {
    auto count = db.prepare("SELECT count(*) FROM entries");
    if (!count.ok()) return count.error();
    auto row = count->step();
    if (!row.ok()) return row.error();
    total = *row ? count->column_int64(0) : 0;
  }
  log_line("migration to v4: indexing " + std::to_string(total) + " items for short words");
  std::int64_t done = 0;
  std::int64_t last_id = INT64_MIN;
  std::int64_t next_log = total / kBuildLogSteps;
  while (true) {
    std::int64_t end_id = 0;
    std::int64_t rows = 0;
    PELTA_RETURN_IF_ERROR(next_batch(db, last_id, end_id, rows));
    if (rows == 0) break;
    auto insert = db.prepare(
        "INSERT INTO entries_grams(rowid, content) "
        "SELECT id, content FROM entries WHERE id > ?1 AND id <= ?2");
    if (!insert.ok()) return insert.error();
    PELTA_RETURN_IF_ERROR(insert->bind(1, last_id).bind(2, end_id).run());
    done += rows;
    last_id = end_id;
    if (done >= next_log && done < total) {
      log_line("migration to v4: indexed " + std::to_string(done) + " of " + std::to_string(total) +
               " items");
      next_log += std::max<std::int64_t>(1, total / kBuildLogSteps);
    }
  }
  // One merged segment: the smallest form and the fastest lookups.
  PELTA_RETURN_IF_ERROR(db.exec("INSERT INTO entries_grams(entries_grams) VALUES ('optimize')"));
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  log_line("migration to v4: short-word index of " + std::to_string(done) + " items built in " +
           std::to_string(static_cast<std::int64_t>(seconds * 1000)) + " ms");
  return {};
}

}  // namespace pelta::db
