// import_old_history: VACUUM INTO a temporary copy of the older product's
// database, then either move it into place (first launch) or merge it into
// the existing database (a retry after a failed first attempt).
#include "db/import.h"

#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/private_files.h"
#include "db/database.h"
#include "db/gram_index.h"
#include "db/open.h"

namespace pelta::db {
namespace {

constexpr const char* kOldFolderName = "com.hoardly.app";
constexpr const char* kOldFileName = "hoardly.db";

// Statements of the merge, run in one transaction with the copy attached
// as "imported". Rows already present (same fingerprint) keep the current
// row; a favourite mark of the old row is kept.
constexpr std::string_view kMergeSql = R"sql(
CREATE TEMP TABLE import_new_hashes AS
    SELECT hash FROM imported.entries WHERE hash NOT IN (SELECT hash FROM main.entries);
INSERT INTO main.entries(content, hash, char_count, line_count, created_at, last_used_at,
                         favorite, source_exe, kind, width, height, byte_size, formats)
    SELECT content, hash, char_count, line_count, created_at, last_used_at,
           favorite, source_exe, kind, width, height, byte_size, formats
    FROM imported.entries WHERE hash IN (SELECT hash FROM temp.import_new_hashes) ORDER BY id;
INSERT INTO main.entry_data(entry_id, format, data)
    SELECT m.id, d.format, d.data
    FROM imported.entry_data d
    JOIN imported.entries o ON o.id = d.entry_id
    JOIN main.entries m ON m.hash = o.hash
    WHERE o.hash IN (SELECT hash FROM temp.import_new_hashes);
UPDATE main.entries SET favorite = 1
    WHERE favorite = 0 AND hash IN (SELECT hash FROM imported.entries WHERE favorite = 1);
INSERT INTO main.snippets(name, content, created_at, updated_at, last_used_at)
    SELECT name, content, created_at, updated_at, last_used_at FROM imported.snippets s
    WHERE NOT EXISTS (SELECT 1 FROM main.snippets m
                      WHERE m.name = s.name AND m.content = s.content
                        AND m.created_at = s.created_at);
INSERT OR IGNORE INTO main.settings(key, value) SELECT key, value FROM imported.settings;
DROP TABLE temp.import_new_hashes;
)sql";

std::filesystem::path with_extension(const std::filesystem::path& path, const char* extension) {
  std::filesystem::path out = path;
  out.replace_extension(extension);
  return out;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// "file:" URI of an absolute path, every byte but the unreserved ones and
// "/" percent-encoded so "?", "#" and "%" in folder names stay literal.
std::string file_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(path).string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

// Opens with the gram tokenizer, which the copy's migration and any write
// to a file of the current schema need.
Result<std::unique_ptr<Database>> open_with(const std::string& name, int flags) {
  auto db = connect_database(name, flags);
  if (!db.ok()) return db.error();
  PELTA_RETURN_IF_ERROR(register_gram_tokenizer(**db));
  return db;
}

// The older product's file is only read: a leftover "-wal" must not be
// checkpointed into it. Without one the file is opened immutable, so no
// lock or "-shm" file is made beside it either.
Result<std::unique_ptr<Database>> open_read_only(const std::filesystem::path& path) {
  const bool has_wal = std::filesystem::exists(path.string() + "-wal");
  return open_with(file_uri(path) + (has_wal ? "?mode=ro" : "?mode=ro&immutable=1"),
                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

// Opens our own copy read-write.
Result<std::unique_ptr<Database>> open_plain(const std::filesystem::path& path) {
  return open_with(path.string(), SQLITE_OPEN_READWRITE);
}

// Brings the copy to the current schema, then merges it into `db_path`.
Status merge_copy(const std::filesystem::path& copy, const std::filesystem::path& db_path) {
  {
    auto imported = open_plain(copy);
    if (!imported.ok()) return imported.error();
    PELTA_RETURN_IF_ERROR(update_schema(**imported, copy, /*backup=*/false));
  }
  auto db = open_database(db_path);
  if (!db.ok()) return db.error();
  auto attach = (*db)->prepare("ATTACH DATABASE ?1 AS imported");
  if (!attach.ok()) return attach.error();
  attach->bind(1, copy.string());
  PELTA_RETURN_IF_ERROR(attach->run());
  attach = Statement();
  Status merged = [&]() -> Status {
    Transaction transaction(**db);
    PELTA_RETURN_IF_ERROR(transaction.begun());
    PELTA_RETURN_IF_ERROR((*db)->exec(kMergeSql));
    return transaction.commit();
  }();
  static_cast<void>((*db)->exec("DETACH DATABASE imported"));
  return merged;
}

Status copy_in(const std::filesystem::path& old_path, const std::filesystem::path& db_path) {
  const auto copy = with_extension(db_path, "importing");
  {
    auto old = open_read_only(old_path);
    if (!old.ok()) return MakeError("cannot open the old history: " + old.message());
    if (auto copied = copy_database(**old, copy); !copied.ok()) {
      return MakeError("cannot copy the old history: " + copied.message());
    }
  }
  if (std::filesystem::exists(db_path)) {
    if (auto merged = merge_copy(copy, db_path); !merged.ok()) {
      return MakeError("cannot merge the old history: " + merged.message());
    }
    remove_quietly(copy);
    return {};
  }
  // Side files of an earlier database would be applied to the new file.
  remove_quietly(db_path.string() + "-wal");
  remove_quietly(db_path.string() + "-shm");
  std::error_code error;
  std::filesystem::rename(copy, db_path, error);
  if (error) return MakeError("cannot move the imported history into place: " + error.message());
  return {};
}

}  // namespace

std::filesystem::path import_marker_path(const std::filesystem::path& db_path) {
  return with_extension(db_path, "import-pending");
}

bool import_due(const std::filesystem::path& /*data_dir*/, const std::filesystem::path& db_path) {
  return !std::filesystem::exists(db_path) || std::filesystem::exists(import_marker_path(db_path));
}

Status import_old_history(const std::filesystem::path& data_dir,
                          const std::filesystem::path& db_path) {
  const auto marker = import_marker_path(db_path);
  std::filesystem::path dir = data_dir;
  if (!dir.has_filename()) dir = dir.parent_path();  // "…/com.pelta.app/"
  const auto parent = dir.parent_path();
  const auto old_path = parent / kOldFolderName / kOldFileName;
  if (parent.empty() || parent == dir || !std::filesystem::exists(old_path)) {
    remove_quietly(marker);  // nothing (left) to import
    return {};
  }
  if (auto imported = copy_in(old_path, db_path); !imported.ok()) {
    log_line("history import failed: " + imported.message());
    if (prepare_private_file(marker).ok()) std::ofstream(marker) << imported.message() << '\n';
    return imported.error();
  }
  remove_quietly(marker);
  log_line("imported history from " + old_path.string());
  return {};
}

}  // namespace pelta::db
