// Snippets: named texts kept for repeated pasting. Validation, and the
// create/read/update/delete statements. Run while the caller holds the db
// lock; events are the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

inline constexpr std::size_t kMaxSnippetNameChars = 120;
inline constexpr std::size_t kMaxSnippetTextUtf16Units = 1'048'576;

struct Snippet {
  std::int64_t id = 0;
  std::string name;
  std::string content;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> last_used_at;  // null until first pasted

  friend bool operator==(const Snippet&, const Snippet&) = default;
};

// {"id","name","content","createdAt","updatedAt","lastUsedAt"}
nlohmann::ordered_json to_json(const Snippet& snippet);

// A validated name and content: the name trimmed, the content unchanged.
struct SnippetFields {
  std::string name;
  std::string content;
};

// The first failing rule gives the error: "Snippet name is required.",
// "Snippet name must be 120 characters or fewer.", "Snippet text can't be
// empty.", "Snippet text is too large.". The name limit counts characters,
// the text limit UTF-16 code units.
Result<SnippetFields> validate_snippet(std::string_view name, std::string_view content);

// The read by id that get_snippet and the paste use; nothing when absent.
// The error text is the SQLite message.
Result<std::optional<Snippet>> find_snippet(Database& db, std::int64_t id);

// "That snippet no longer exists." when absent.
Result<Snippet> get_snippet(Database& db, std::int64_t id);
Result<Snippet> create_snippet(Database& db, std::string_view name, std::string_view content,
                               std::int64_t now_ms);
Result<Snippet> update_snippet(Database& db, std::int64_t id, std::string_view name,
                               std::string_view content, std::int64_t now_ms);
// Succeeds for an id that does not exist.
Status delete_snippet(Database& db, std::int64_t id);

}  // namespace pelta::db
