// The connection wrapper: statement cache, statements, transactions and the
// one translation of SQLite failures into user-facing errors.
#include "db/database.h"

#include "base/log.h"

namespace pelta::db {

// Wraps one SQLite connection and lends out its prepared statements. Database::prepare gives a
// Statement that either borrows a cached handle, marked through in_use_, or owns a private one;
// the caller binds, steps and reads columns, and release() returns or finalizes the handle.
// Transaction rolls back on destruction unless its commit succeeded. A move must release the
// target's own handle first, then empty the source, so that no handle is given back twice.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    in_use_ = std::exchange(other.in_use_, nullptr);
    owned_ = std::exchange(other.owned_, false);
    bind_error_ = std::exchange(other.bind_error_, SQLITE_OK);
  }
  return *this;
}

Statement::~Statement() { release(); }

// A borrowed handle is reset and its bindings cleared before the flag drops, because a reset alone
// keeps the old parameters and the next borrower would inherit them. The fields are emptied last,
// which makes a second call do nothing.
void Statement::release() {
  if (stmt_ == nullptr) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (in_use_ != nullptr) *in_use_ = false;
  }
  stmt_ = nullptr;
  in_use_ = nullptr;
  owned_ = false;
  bind_error_ = SQLITE_OK;
}

// Keeps the first failure so that binds can be chained unchecked; step() reports it. If parameter
// 1 fails and parameter 2 succeeds, the error of parameter 1 remains.
Statement& Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = rc;
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  return note_bind(sqlite3_bind_int64(stmt_, index, value));
}

Statement& Statement::bind(int index, std::string_view text) {
  return note_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  // SQLite binds NULL for a null pointer, so an empty blob gets a non-null address to stay a blob
  // of length zero. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller may free them at
  // once.
  return note_bind(
      sqlite3_bind_blob64(stmt_, index, size == 0 ? "" : data, size, SQLITE_TRANSIENT));
}

Statement& Statement::bind_null(int index) { return note_bind(sqlite3_bind_null(stmt_, index)); }

Result<bool> Statement::step() {
  if (bind_error_ != SQLITE_OK) {
    return MakeError(std::string("could not bind a parameter: ") + sqlite3_errstr(bind_error_));
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return MakeError(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

// Steps to the end and discards any rows, so a statement that returns rows also runs to
// completion.
Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row.ok()) return row.error();
    if (!*row) return {};
  }
}

std::int64_t Statement::column_int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

bool Statement::column_is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::column_text(int column) const { return std::string(column_view(column)); }

// The view points into SQLite's memory and ends with the next step, reset or type conversion of
// that column. The text is fetched before its length, because that fetch may convert the value and
// change its byte count. NULL gives an empty view.
std::string_view Statement::column_view(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::vector<std::uint8_t> Statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

Database::Database(sqlite3* connection) : db_(connection) {}

Database::~Database() {
  // Cached handles must be finalized first, or sqlite3_close_v2 would keep the connection open
  // behind them.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  sqlite3_close_v2(db_);
}

// A free cached handle is reused; a busy one leads to a fresh private copy; unknown text is
// compiled and cached. Two nested uses of the same SQL thus never share a cursor.
Result<Statement> Database::prepare(std::string_view sql) {
  auto found = cache_.find(std::string(sql));
  if (found != cache_.end() && !found->second.in_use) {
    Statement statement(found->second.stmt);
    statement.in_use_ = &found->second.in_use;
    found->second.in_use = true;
    found->second.last_use = ++use_clock_;
    return statement;
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return MakeError(sqlite3_errmsg(db_));
  }
  // Text holding only spaces or comments compiles without error but yields no handle.
  if (stmt == nullptr) return MakeError("empty statement");
  Statement statement(stmt);
  if (found != cache_.end()) {
    statement.owned_ = true;  // the cached one is busy: a private copy
    return statement;
  }
  if (cache_.size() >= kMaxCachedStatements) evict_one();
  // Map nodes keep their address, so the flags of held statements stay valid.
  auto& slot = cache_[std::string(sql)];
  slot.stmt = stmt;
  slot.in_use = true;
  slot.last_use = ++use_clock_;
  statement.in_use_ = &slot.in_use;
  return statement;
}

// Drops the idle statement used longest ago. With last_use 4 (busy), 7 and 9, the one at 7 goes.
// When all are busy nothing is dropped, and the cache grows past its limit.
void Database::evict_one() {
  auto oldest = cache_.end();
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->second.in_use) continue;
    if (oldest == cache_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
  }
  if (oldest == cache_.end()) return;
  sqlite3_finalize(oldest->second.stmt);
  cache_.erase(oldest);
}

Status Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return MakeError(std::move(error));
  }
  return {};
}

Status Database::begin_immediate() { return exec("BEGIN IMMEDIATE"); }
Status Database::begin_deferred() { return exec("BEGIN DEFERRED"); }
Status Database::commit() { return exec("COMMIT"); }

void Database::rollback() {
  // Autocommit is off only inside a transaction. SQLite ends one itself after some errors, and a
  // ROLLBACK would then fail.
  if (sqlite3_get_autocommit(db_) == 0) static_cast<void>(exec("ROLLBACK"));
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }
std::string Database::last_error() const { return sqlite3_errmsg(db_); }

Transaction::Transaction(Database& db) : Transaction(db, Kind::kImmediate) {}

Transaction::Transaction(Database& db, Kind kind)
    : db_(db), begun_(kind == Kind::kImmediate ? db.begin_immediate() : db.begin_deferred()) {
  // A failed begin leaves nothing to roll back; commit() returns its error later.
  done_ = !begun_.ok();
}

Transaction::~Transaction() {
  if (!done_) db_.rollback();
}

Status Transaction::commit() {
  if (done_) return begun_.ok() ? Status(MakeError("transaction already finished")) : begun_;
  Status committed = db_.commit();
  // After a failed commit done_ stays false, so the caller may try again or let the destructor
  // roll back.
  if (committed.ok()) {
    done_ = true;
  }
  return committed;
}

Error database_error(std::string_view sqlite_text) {
  log_line("database error: " + std::string(sqlite_text));
  return MakeError("Database error: " + std::string(sqlite_text));
}

}  // namespace pelta::db
