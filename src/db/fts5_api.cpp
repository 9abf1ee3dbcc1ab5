// Phrase quoting, and find_fts5_api: the documented "SELECT fts5(?1)" handshake that hands out
// the connection's FTS5 interface through a bound pointer.
#include "db/fts5_api.h"

namespace pelta::db {

namespace {
constexpr int kMinApiVersion = 2;
}  // namespace

std::string fts5_phrase(std::string_view text) {
  std::string phrase = "\"";
  for (char c : text) {
    phrase += c;
    if (c == '"') phrase += '"';
  }
  phrase += '"';
  return phrase;
}

Result<fts5_api*> find_fts5_api(Database& db) {
  fts5_api* api = nullptr;
  auto statement = db.prepare("SELECT fts5(?1)");
  if (!statement.ok()) return statement.error();
  sqlite3_bind_pointer(statement->raw(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  auto row = statement->step();
  if (!row.ok()) return row.error();
  if (api == nullptr || api->iVersion < kMinApiVersion) {
    return MakeError("full-text interface unavailable");
  }
  return api;
}

}  // namespace pelta::db
