// Database: the one SQLite connection of the process, its prepared-statement
// cache keyed by statement text, transactions, and the translation of SQLite
// errors into the core's error vocabulary.
//
// Threading: not thread-safe. The owner (AppState) guards the connection
// with its exclusive `db` mutex; hold it for a whole statement or
// transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

namespace pelta::db {

inline constexpr int kSchemaVersion = 5;
// Prepared statements kept for reuse. Statement texts built per query shape
// (searches) would otherwise make the cache grow without bound; beyond this
// many, the least recently used idle statement is finalised.
inline constexpr std::size_t kMaxCachedStatements = 64;

// A prepared statement from the cache. Reset and unbound when released, so
// every use starts clean. Move-only; valid while its Database lives.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)),
        in_use_(std::exchange(other.in_use_, nullptr)),
        owned_(std::exchange(other.owned_, false)),
        bind_error_(std::exchange(other.bind_error_, SQLITE_OK)) {}
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Binders take 1-based parameter indexes, as SQLite does. A binder that
  // fails (a value over the connection's length limit, no memory, a bad
  // index) leaves its parameter NULL; the first such failure is kept and
  // returned by the next step() instead of running the statement.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);  // bound as TEXT (copied)
  Statement& bind_blob(int index, const void* data, std::size_t size);
  Statement& bind_null(int index);

  // Steps once: true when a row is ready, false when done. Errors are
  // returned as a failed Result whose text is the SQLite message.
  Result<bool> step();
  // Runs to completion, discarding rows.
  Status run();

  std::int64_t column_int64(int column) const;
  int column_type(int column) const;
  bool column_is_null(int column) const;
  std::string column_text(int column) const;
  std::vector<std::uint8_t> column_blob(int column) const;

  // The text of a column without copying; valid until the next step.
  std::string_view column_view(int column) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Database;
  void release();

  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;      // the cache slot's flag, for cached statements
  bool owned_ = false;          // finalised on release (a second, uncached copy)
  int bind_error_ = SQLITE_OK;  // the first failed binder's code, if any

  Statement& note_bind(int rc);
};

class Database {
 public:
  // Takes ownership of an open connection.
  explicit Database(sqlite3* connection);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Returns the cached statement for `sql`, preparing it on first use.
  // While that statement is still held elsewhere, a private copy is
  // prepared instead, so nested uses of one text are safe. The cache holds
  // at most kMaxCachedStatements statements (more only while all are held).
  // The error text is the SQLite message.
  Result<Statement> prepare(std::string_view sql);

  // Runs a batch of statements (no parameters, no result rows).
  Status exec(std::string_view sql);

  // Transactions: begin ("BEGIN DEFERRED" or "BEGIN IMMEDIATE"), commit,
  // rollback. A Transaction object rolls back on destruction unless
  // committed.
  Status begin_immediate();
  Status begin_deferred();
  Status commit();
  void rollback();

  std::int64_t last_insert_rowid() const;
  int changes() const;
  std::string last_error() const;
  sqlite3* handle() const { return db_; }
  std::size_t cached_statement_count() const { return cache_.size(); }

 private:
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
    std::uint64_t last_use = 0;
  };

  // Finalises the least recently used statement that nobody holds.
  void evict_one();

  sqlite3* db_;
  std::unordered_map<std::string, CachedStatement> cache_;
  std::uint64_t use_clock_ = 0;
};

// Scope guard: BEGIN IMMEDIATE on construction (check ok()), ROLLBACK in
// the destructor unless commit() succeeded.
class Transaction {
 public:
  enum class Kind { kImmediate, kDeferred };
  explicit Transaction(Database& db);
  Transaction(Database& db, Kind kind);
  ~Transaction();
  const Status& begun() const { return begun_; }
  Status commit();

 private:
  Database& db_;
  Status begun_;
  bool done_ = false;
};

// Translates a failed SQLite call inside a command into the user-facing
// error: logs "database error: <text>" and returns "Database error: <text>".
Error database_error(std::string_view sqlite_text);

}  // namespace pelta::db
