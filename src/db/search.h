// Search: one page of history items (optionally opened by a few matching
// snippets) or of snippets, for a free-text query, a filter and an offset
// window. Long words (3+ characters) go through the trigram index, short
// words through fold_contains.
//
// Runs on the caller's connection while the caller holds the db lock for
// the whole call; reads only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

inline constexpr std::uint32_t kMaxPageSize = 200;
inline constexpr std::int64_t kFirstPageSnippets = 5;
inline constexpr std::int64_t kPreviewChars = 300;
// Words a query may hold; the words after them are ignored. Control
// characters in a query separate words like white space.
inline constexpr std::size_t kMaxQueryWords = 32;

enum class SearchFilter { kAll, kFavorites, kSnippets, kImages };

// "all", "favorites", "snippets", "images"; nothing for any other text.
std::optional<SearchFilter> parse_search_filter(std::string_view text);

struct SearchRequest {
  std::string query;
  SearchFilter filter = SearchFilter::kAll;
  std::uint32_t offset = 0;
  std::uint32_t limit = 50;
};

// A history item as listed (variant "entry").
struct EntryResult {
  std::int64_t id = 0;
  std::string preview;
  std::int64_t char_count = 0;
  std::int64_t line_count = 0;
  bool favorite = false;
  std::int64_t created_at = 0;
  std::int64_t last_used_at = 0;
  std::optional<std::string> source_app;
  std::string content_type;  // "text" or "image"
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::int64_t> byte_size;
  bool formatted = false;
  bool has_html = false;
  // The kind of secret the item was recognised as ("password",
  // "cardNumber", … as secrets::secret_kind_id), nothing for an ordinary
  // item. For a secret, `preview` holds at most its last four characters.
  std::optional<std::string> secret_kind;

  friend bool operator==(const EntryResult&, const EntryResult&) = default;
};

// A snippet as listed (variant "snippet").
struct SnippetResult {
  std::int64_t id = 0;
  std::string name;
  std::string preview;
  std::int64_t char_count = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const SnippetResult&, const SnippetResult&) = default;
};

using ResultItem = std::variant<EntryResult, SnippetResult>;

struct SearchPage {
  std::vector<ResultItem> items;
  bool has_more = false;

  friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

// {"items":[{"kind":"entry",…}|{"kind":"snippet",…}],"hasMore":…}
nlohmann::ordered_json to_json(const ResultItem& item);
nlohmann::ordered_json to_json(const SearchPage& page);

// The file name of a source path, trimmed and lower-cased.
std::string source_app_name(std::string_view source_exe);

// The search command. Gives the same page as search_reference, but finds
// the first pages of frequent words by walking the recency index instead
// of collecting every full-text match first. Failures follow the database
// error convention.
Result<SearchPage> search(Database& db, const SearchRequest& request);

// The plain form: one SQL query that lets the full-text index produce
// every match before ordering. Kept as the definition of the result.
Result<SearchPage> search_reference(Database& db, const SearchRequest& request);

}  // namespace pelta::db
