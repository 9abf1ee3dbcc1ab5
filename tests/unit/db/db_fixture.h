// Test fixture for the storage tests: a fresh temporary folder per test, a
// database opened in it exactly as the program opens it, and small helpers
// that insert rows directly.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/open.h"

namespace pelta::db::testing {

// Owns a new folder under the system's temporary folder and deletes it with its contents when it
// goes out of scope. The path is empty if the folder could not be created.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and holds
    // the real name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelta-db-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which must not happen
    // in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs SQL on a file through a plain connection (no pragmas).
inline void exec_on_file(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
  // Copied first, because the text belongs to SQLite and is freed on the next line. The check on
  // the result comes last, since a failed ASSERT leaves the function at once and would skip the
  // close. It leaves only this helper: the calling test runs on.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Returns the first column of the first row. SQL that cannot be prepared marks the test as failed
// and gives -1; a query without a row also marks it as failed.
inline std::int64_t query_int(Database& db, const std::string& sql) {
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement.ok()) << statement.message();
  if (!statement.ok()) return -1;
  auto row = statement->step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  return statement->column_int64(0);
}

// A history row to insert: Entry("text").at(5).fav().image().
struct Entry {
  // The setters below return the entry itself, so a test can chain just the fields it cares about
  // and leave the others at their defaults.
  explicit Entry(std::string text) : content(std::move(text)) {}
  Entry& at(std::int64_t time) {
    last_used_at = time;
    return *this;
  }
  Entry& fav(bool on = true) {
    favorite = on;
    return *this;
  }
  Entry& image(bool on = true) {
    is_image = on;
    return *this;
  }
  Entry& source(std::string path) {
    source_exe = std::move(path);
    return *this;
  }
  Entry& with_formats(std::int64_t bits) {
    formats = bits;
    return *this;
  }

  std::string content;
  std::int64_t last_used_at = 0;
  bool favorite = false;
  bool is_image = false;
  std::string source_exe;  // empty = NULL
  std::int64_t formats = 0;
};

// Inserts one history row; returns its id.
inline std::int64_t insert_entry(Database& db, const Entry& spec) {
  // Shared by all tests in the process, so the hashes "h1", "h2" and so on do not repeat. The hash
  // does not depend on the content, so two rows may hold the same text.
  static std::int64_t counter = 0;
  // Some parameters fill two columns: ?3 is both the creation and the last use, and ?7 is both
  // width and height. The line count is always 1, even if the content has line breaks.
  auto statement = db.prepare(
      "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
      "favorite, source_exe, kind, width, height, byte_size, formats) "
      "VALUES (?1, ?2, length(?1), 1, ?3, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?9) RETURNING id");
  EXPECT_TRUE(statement.ok()) << statement.message();
  statement->bind(1, spec.content)
      .bind(2, "h" + std::to_string(++counter))
      .bind(3, spec.last_used_at)
      .bind(4, std::int64_t{spec.favorite ? 1 : 0});
  if (spec.source_exe.empty()) {
    statement->bind_null(5);
  } else {
    statement->bind(5, spec.source_exe);
  }
  statement->bind(6, spec.is_image ? "image" : "text");
  // An image row gets 4 by 4 pixels and 100 bytes; a text row has NULL in all three columns.
  if (spec.is_image) {
    statement->bind(7, std::int64_t{4}).bind(8, std::int64_t{100});
  } else {
    statement->bind_null(7).bind_null(8);
  }
  statement->bind(9, spec.formats);
  auto row = statement->step();
  EXPECT_TRUE(row.ok() && *row) << (row.ok() ? "" : row.message());
  // Read while the statement still stands on the returned row, before run() moves it on.
  const std::int64_t id = statement->column_int64(0);
  EXPECT_TRUE(statement->run().ok());
  return id;
}

// Gives each test its own folder and an open database in it. If opening fails, the ASSERT in
// SetUp() keeps the test body from running, so db() can rely on the pointer. A derived fixture
// with its own SetUp() must call this one first.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path_ = dir_.path() / "pelta.db";
    auto opened = open_database(db_path_);
    ASSERT_TRUE(opened.ok()) << opened.message();
    db_ = std::move(opened).value();
  }

  Database& db() { return *db_; }

  // Declared before the database on purpose: members are destroyed in reverse order, so the
  // database closes before its folder is deleted.
  TempDir dir_;
  std::filesystem::path db_path_;
  std::unique_ptr<Database> db_;
};

}  // namespace pelta::db::testing
