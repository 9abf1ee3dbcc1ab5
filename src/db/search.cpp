// The search command: query planning, the snippet listing, the reference
// history query, the result JSON, and the choice between the reference
// query and the recency walk.
#include "db/search.h"

#include "db/fts5_api.h"
#include "db/search_query.h"
#include "db/search_walk.h"
#include "db/unicode.h"

namespace pelta::db {
namespace search_internal {

// Both public searches run through run_search, which checks and cleans the query, then returns
// either a page of snippets alone or a few snippets followed by what the supplied history function
// appends. Words and window values are bound as parameters, so the SQL text gains nothing but
// fixed clauses and placeholders, and binding must follow the order in which the placeholders were
// appended. The listings ask for one row beyond the limit to learn whether more follow. Page
// limits are first clamped to 1 … kMaxPageSize: 0 becomes 1 and 500 becomes 200.
std::uint32_t effective_limit(std::uint32_t limit) {
  if (limit == 0) return 1;
  return limit > kMaxPageSize ? kMaxPageSize : limit;
}

std::string controls_to_spaces(std::string_view query) {
  std::string out(query);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // In UTF-8 the bytes of a multi-byte character are all 0x80 or above, so this test cannot hit
    // the middle of one.
    if (byte < 0x20 || byte == 0x7F) {
      out[i] = ' ';
    } else if (byte == 0xC2 && i + 1 < out.size() &&
               static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      out[i] = ' ';  // U+0080 … U+009F; a continuation byte follows
      // Two spaces for two bytes keep the length unchanged, and the increment steps past the
      // continuation byte. U+0085 (C2 85) becomes two spaces; U+00A0 (C2 A0) fails the test above
      // and stays.
      out[++i] = ' ';
    }
  }
  return out;
}

// The words are views, so the text behind them must outlive the result; plan_query copies them
// into strings for that reason.
std::vector<std::string_view> query_words(std::string_view query) {
  std::vector<std::string_view> words = split_words(query);
  if (words.size() > kMaxQueryWords) words.resize(kMaxQueryWords);
  return words;
}

QueryPlan plan_query(std::string_view query) {
  QueryPlan plan;
  for (std::string_view word : query_words(query)) {
    // Characters are counted, not bytes: "né" takes three bytes but is a short word, since a
    // trigram needs three characters.
    if (count_scalars(word) >= 3) {
      plan.long_words.emplace_back(word);
    } else {
      plan.short_words.push_back(fold_lower(word));
    }
  }
  for (const std::string& word : plan.long_words) {
    // Every long word must match. The query "error in log" gives two phrases joined by AND, with
    // "in" left to the short words; without long words the expression stays empty, which tells
    // reference_history to leave out MATCH.
    if (!plan.fts_expression.empty()) plan.fts_expression += " AND ";
    plan.fts_expression += fts5_phrase(word);
  }
  return plan;
}

// Each clause starts with " AND", so the caller's statement must already have a WHERE condition;
// that is what "WHERE 1 = 1" provides.
std::string_view filter_clause(SearchFilter filter) {
  switch (filter) {
    case SearchFilter::kFavorites:
      return " AND e.favorite = 1";
    case SearchFilter::kImages:
      return " AND e.kind = 'image'";
    case SearchFilter::kAll:
    case SearchFilter::kSnippets:
      // The snippets filter needs no clause, as run_search answers it before any history query is
      // built.
      break;
  }
  return "";
}

Result<SearchPage> snippet_page(Database& db, const std::vector<std::string_view>& words,
                                std::int64_t offset, std::int64_t limit) {
  std::string sql =
      "SELECT id, name, substr(content, 1, 300), length(content), updated_at FROM snippets "
      "WHERE 1 = 1";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word may be found in either the name or the content, so two words can match in
    // different columns of one snippet.
    sql += " AND (fold_contains(name, ?) OR fold_contains(content, ?))";
  }
  // Snippets never used sort as time 0, and the id settles ties so that pages cut by OFFSET have a
  // fixed order.
  sql += " ORDER BY coalesce(last_used_at, 0) DESC, updated_at DESC, id DESC LIMIT ? OFFSET ?";
  auto statement = db.prepare(sql);
  if (!statement.ok()) return statement.error();
  // Parameters count from 1. Two words take 1 to 4, two for each word, then the limit is 5 and the
  // offset 6.
  int index = 1;
  for (std::string_view word : words) {
    const std::string needle = fold_lower(word);
    statement->bind(index++, needle);
    statement->bind(index++, needle);
  }
  statement->bind(index++, limit + 1);
  statement->bind(index, offset);
  SearchPage page;
  while (true) {
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    // The extra row requested above is not listed; its presence alone sets has_more.
    if (static_cast<std::int64_t>(page.items.size()) == limit) {
      page.has_more = true;
      break;
    }
    page.items.push_back(SnippetResult{statement->column_int64(0), statement->column_text(1),
                                       statement->column_text(2), statement->column_int64(3),
                                       statement->column_int64(4)});
  }
  return page;
}

Status add_first_page_snippets(Database& db, const SearchRequest& request, SearchPage& page) {
  if (request.filter != SearchFilter::kAll || request.offset != 0) return {};
  const auto words = query_words(request.query);
  if (words.empty()) return {};
  auto snippets = snippet_page(db, words, 0, kFirstPageSnippets);
  if (!snippets.ok()) return snippets.error();
  // The snippets come on top of the history limit, so a first page with limit 50 can hold 55
  // items. Their own has_more is dropped, because the page's flag speaks of history items.
  for (auto& item : snippets->items) page.items.push_back(std::move(item));
  return {};
}

// Columns are read by position, so the numbers here must change together with kEntryColumns.
EntryResult read_entry(const Statement& row) {
  auto optional_int = [&row](int column) -> std::optional<std::int64_t> {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_int64(column);
  };
  EntryResult entry;
  entry.id = row.column_int64(0);
  entry.preview = row.column_text(1);
  entry.char_count = row.column_int64(2);
  entry.line_count = row.column_int64(3);
  entry.favorite = row.column_int64(4) != 0;
  entry.created_at = row.column_int64(5);
  entry.last_used_at = row.column_int64(6);
  if (!row.column_is_null(7)) entry.source_app = source_app_name(row.column_view(7));
  // Any kind other than "image" is reported as text.
  entry.content_type = row.column_view(8) == "image" ? "image" : "text";
  entry.width = optional_int(9);
  entry.height = optional_int(10);
  entry.byte_size = optional_int(11);
  const std::int64_t formats = row.column_int64(12);
  entry.formatted = formats != 0;
  // Bit 0 marks HTML, while any set bit counts as formatted: a value of 2 gives formatted without
  // has_html.
  entry.has_html = (formats & 1) != 0;
  if (!row.column_is_null(13)) entry.secret_kind = row.column_text(13);
  return entry;
}

Status reference_history(Database& db, const SearchRequest& request, const QueryPlan& plan,
                         SearchPage& page) {
  std::string sql = "SELECT " + std::string(kEntryColumns) + " FROM entries e WHERE 1 = 1";
  sql += filter_clause(request.filter);
  if (!plan.fts_expression.empty()) {
    // The whole expression takes a single parameter, bound first; each short word then adds one of
    // its own.
    sql += " AND e.id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?)";
  }
  for (std::size_t i = 0; i < plan.short_words.size(); ++i) {
    sql += " AND fold_contains(e.content, ?)";
  }
  sql += " ORDER BY e.last_used_at DESC, e.id DESC LIMIT ? OFFSET ?";
  auto statement = db.prepare(sql);
  if (!statement.ok()) return statement.error();
  int index = 1;
  if (!plan.fts_expression.empty()) statement->bind(index++, plan.fts_expression);
  for (const std::string& word : plan.short_words) statement->bind(index++, word);
  const std::uint32_t limit = effective_limit(request.limit);
  statement->bind(index++, static_cast<std::int64_t>(limit) + 1);
  statement->bind(index, static_cast<std::int64_t>(request.offset));
  std::uint32_t taken = 0;
  while (true) {
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    // The rows are counted separately because page.items may already hold snippets, which must not
    // use up the history limit.
    if (taken == limit) {
      page.has_more = true;
      break;
    }
    page.items.push_back(read_entry(*statement));
    ++taken;
  }
  return {};
}

}  // namespace search_internal

using namespace search_internal;

std::optional<SearchFilter> parse_search_filter(std::string_view text) {
  if (text == "all") return SearchFilter::kAll;
  if (text == "favorites") return SearchFilter::kFavorites;
  if (text == "snippets") return SearchFilter::kSnippets;
  if (text == "images") return SearchFilter::kImages;
  return std::nullopt;
}

std::string source_app_name(std::string_view source_exe) {
  // Text that is not valid UTF-8 is returned whole, path included, before any trimming or
  // lower-casing.
  if (!is_valid_utf8(source_exe)) return std::string(source_exe);
  // Either kind of slash ends the folder part: "C:\Tools\Editor.EXE" gives "editor.exe", and a
  // name without a slash is kept entire.
  if (const auto slash = source_exe.find_last_of("\\/"); slash != std::string_view::npos) {
    source_exe.remove_prefix(slash + 1);
  }
  return fold_lower(trim_white_space(source_exe));
}

nlohmann::ordered_json to_json(const ResultItem& item) {
  // ordered_json keeps insertion order, so the assignments below fix the order of the keys in the
  // output.
  nlohmann::ordered_json out;
  auto optional = [](const std::optional<std::int64_t>& value) {
    // A missing value is written as null, so an entry has the same keys whether or not it is an
    // image or a secret.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  if (const auto* entry = std::get_if<EntryResult>(&item)) {
    out["kind"] = "entry";
    out["id"] = entry->id;
    out["preview"] = entry->preview;
    out["charCount"] = entry->char_count;
    out["lineCount"] = entry->line_count;
    out["favorite"] = entry->favorite;
    out["createdAt"] = entry->created_at;
    out["lastUsedAt"] = entry->last_used_at;
    out["sourceApp"] = entry->source_app ? nlohmann::ordered_json(*entry->source_app)
                                         : nlohmann::ordered_json(nullptr);
    out["contentType"] = entry->content_type;
    out["width"] = optional(entry->width);
    out["height"] = optional(entry->height);
    out["byteSize"] = optional(entry->byte_size);
    out["formatted"] = entry->formatted;
    out["hasHtml"] = entry->has_html;
    out["secretKind"] = entry->secret_kind ? nlohmann::ordered_json(*entry->secret_kind)
                                           : nlohmann::ordered_json(nullptr);
  } else {
    const auto& snippet = std::get<SnippetResult>(item);
    out["kind"] = "snippet";
    out["id"] = snippet.id;
    out["name"] = snippet.name;
    out["preview"] = snippet.preview;
    out["charCount"] = snippet.char_count;
    out["updatedAt"] = snippet.updated_at;
  }
  return out;
}

nlohmann::ordered_json to_json(const SearchPage& page) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const ResultItem& item : page.items) items.push_back(to_json(item));
  nlohmann::ordered_json out;
  out["items"] = std::move(items);
  out["hasMore"] = page.has_more;
  return out;
}

namespace {

// Both forms share everything but the history query.
template <typename History>
Result<SearchPage> run_search(Database& db, const SearchRequest& typed, History history) {
  // This comes first because the cleaning and word splitting below require valid UTF-8.
  if (!is_valid_utf8(typed.query)) return database_error("query is not valid UTF-8");
  SearchRequest request = typed;
  request.query = controls_to_spaces(typed.query);
  if (request.filter == SearchFilter::kSnippets) {
    // A blank query has no word conditions and so lists snippets unfiltered, whereas
    // add_first_page_snippets adds none for it.
    auto page = snippet_page(db, query_words(request.query), request.offset,
                             effective_limit(request.limit));
    if (!page.ok()) return database_error(page.message());
    return page;
  }
  SearchPage page;
  // Snippets must be added before the history runs, as both append to the same page and this order
  // is the display order.
  if (auto added = add_first_page_snippets(db, request, page); !added.ok()) {
    return database_error(added.message());
  }
  const QueryPlan plan = plan_query(request.query);
  if (auto listed = history(db, request, plan, page); !listed.ok()) {
    return database_error(listed.message());
  }
  return page;
}

}  // namespace

Result<SearchPage> search_reference(Database& db, const SearchRequest& request) {
  return run_search(db, request, reference_history);
}

Result<SearchPage> search(Database& db, const SearchRequest& request) {
  return search_internal::search_with_tuning(db, request, {});
}

Result<SearchPage> search_internal::search_with_tuning(Database& db, const SearchRequest& request,
                                                       const WalkTuning& tuning) {
  return run_search(db, request,
                    [&tuning](Database& d, const SearchRequest& r, const QueryPlan& p,
                              SearchPage& page) { return planned_history(d, r, p, page, tuning); });
}

}  // namespace pelta::db
