// Snippet validation and statements, each one statement with RETURNING so
// the record comes back from the same step that wrote it.
#include "db/snippets.h"

#include "db/unicode.h"

namespace pelta::db {
namespace {

// Checks, stores, reads and deletes snippet rows. Create and update send the raw name and content
// through validate_snippet first, so rejected input never reaches a statement, and then bind the
// cleaned fields. Reads and RETURNING writes share one column list and one row helper, so each
// yields a complete Snippet. An absent row travels as an empty optional, apart from a failed
// statement, until the public function decides what it means.
constexpr std::string_view kColumns = "id, name, content, created_at, updated_at, last_used_at";
constexpr std::string_view kGone = "That snippet no longer exists.";

// Reads by position: indices 0 to 5 must follow the order of kColumns, so change both together.
Snippet read_snippet(const Statement& statement) {
  Snippet snippet;
  snippet.id = statement.column_int64(0);
  snippet.name = statement.column_text(1);
  snippet.content = statement.column_text(2);
  snippet.created_at = statement.column_int64(3);
  snippet.updated_at = statement.column_int64(4);
  // A NULL leaves the optional empty, which to_json writes as null.
  if (!statement.column_is_null(5)) snippet.last_used_at = statement.column_int64(5);
  return snippet;
}

// Steps a statement that returns at most one snippet row, then finishes it.
Result<std::optional<Snippet>> one_row(Statement& statement) {
  auto row = statement.step();
  if (!row.ok()) return row.error();
  // No row is a success here. get_snippet and update_snippet turn it into kGone, create_snippet
  // into a database error.
  if (!*row) return std::optional<Snippet>();
  // Copied out before run() moves the statement on, because column values belong to the current
  // row.
  Snippet snippet = read_snippet(statement);
  if (auto done = statement.run(); !done.ok()) return done.error();
  return std::optional<Snippet>(std::move(snippet));
}

}  // namespace

nlohmann::ordered_json to_json(const Snippet& snippet) {
  nlohmann::ordered_json out;
  out["id"] = snippet.id;
  out["name"] = snippet.name;
  out["content"] = snippet.content;
  out["createdAt"] = snippet.created_at;
  out["updatedAt"] = snippet.updated_at;
  out["lastUsedAt"] = snippet.last_used_at ? nlohmann::ordered_json(*snippet.last_used_at)
                                           : nlohmann::ordered_json(nullptr);
  return out;
}

Result<SnippetFields> validate_snippet(std::string_view name, std::string_view content) {
  // The limit applies to the trimmed name: two spaces plus 120 letters pass, since 120 > 120 is
  // false, while 121 letters fail.
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return MakeError("Snippet name is required.");
  if (count_scalars(trimmed) > kMaxSnippetNameChars) {
    return MakeError(std::string("Snippet name must be ")
                         .append(std::to_string(kMaxSnippetNameChars))
                         .append(" characters or fewer."));
  }
  // Trimming only tests for blank text; the stored content keeps its outer white space.
  if (trim_white_space(content).empty()) return MakeError("Snippet text can't be empty.");
  // A character outside the BMP counts as two units, so 524,288 of them make exactly 1,048,576 and
  // still pass; one more fails.
  if (count_utf16_units(content) > kMaxSnippetTextUtf16Units) {
    return MakeError("Snippet text is too large.");
  }
  return SnippetFields{std::string(trimmed), std::string(content)};
}

Result<std::optional<Snippet>> find_snippet(Database& db, std::int64_t id) {
  auto statement = db.prepare("SELECT " + std::string(kColumns) + " FROM snippets WHERE id = ?1");
  if (!statement.ok()) return statement.error();
  statement->bind(1, id);
  return one_row(*statement);
}

Result<Snippet> get_snippet(Database& db, std::int64_t id) {
  auto found = find_snippet(db, id);
  if (!found.ok()) return database_error(found.message());
  if (!found->has_value()) return MakeError(std::string(kGone));
  // The first dereference opens the Result, the second the optional; both were checked above.
  return std::move(**found);
}

Result<Snippet> create_snippet(Database& db, std::string_view name, std::string_view content,
                               std::int64_t now_ms) {
  auto fields = validate_snippet(name, content);
  if (!fields.ok()) return fields.error();
  // ?3 is bound once and fills both timestamps, so a new snippet starts with created_at equal to
  // updated_at.
  auto statement = db.prepare(
      "INSERT INTO snippets(name, content, created_at, updated_at) VALUES (?1, ?2, ?3, ?3) "
      "RETURNING " +
      std::string(kColumns));
  if (!statement.ok()) return database_error(statement.message());
  statement->bind(1, fields->name).bind(2, fields->content).bind(3, now_ms);
  auto created = one_row(*statement);
  if (!created.ok()) return database_error(created.message());
  // A successful INSERT should return its row, so none counts as a database failure, not as a
  // missing snippet.
  if (!created->has_value()) return database_error("no row returned");
  return std::move(**created);
}

Result<Snippet> update_snippet(Database& db, std::int64_t id, std::string_view name,
                               std::string_view content, std::int64_t now_ms) {
  auto fields = validate_snippet(name, content);
  if (!fields.ok()) return fields.error();
  // A missing id updates nothing and returns no row, which reveals the absence without a separate
  // read beforehand. created_at and last_used_at keep their values.
  auto statement = db.prepare(
      "UPDATE snippets SET name = ?2, content = ?3, updated_at = ?4 WHERE id = ?1 "
      "RETURNING " +
      std::string(kColumns));
  if (!statement.ok()) return database_error(statement.message());
  statement->bind(1, id).bind(2, fields->name).bind(3, fields->content).bind(4, now_ms);
  auto updated = one_row(*statement);
  if (!updated.ok()) return database_error(updated.message());
  if (!updated->has_value()) return MakeError(std::string(kGone));
  return std::move(**updated);
}

Status delete_snippet(Database& db, std::int64_t id) {
  auto statement = db.prepare("DELETE FROM snippets WHERE id = ?1");
  if (!statement.ok()) return database_error(statement.message());
  if (auto done = statement->bind(1, id).run(); !done.ok()) return database_error(done.message());
  return {};
}

}  // namespace pelta::db
