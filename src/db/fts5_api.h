// The part of SQLite's FTS5 extension interface that the storage code uses
// (SQLite ships it as fts5.h, which the distribution's development package
// leaves out), and the lookup of a connection's FTS5 interface.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

struct Fts5Tokenizer;
struct fts5_tokenizer {
  int (*xCreate)(void*, const char** args, int arg_count, Fts5Tokenizer** out);
  void (*xDelete)(Fts5Tokenizer*);
  int (*xTokenize)(Fts5Tokenizer*, void* context, int flags, const char* text, int size,
                   int (*on_token)(void* context, int token_flags, const char* token,
                                   int token_size, int start, int end));
};
struct fts5_api {
  int iVersion;
  int (*xCreateTokenizer)(fts5_api*, const char* name, void* context, fts5_tokenizer*,
                          void (*destroy)(void*));
  int (*xFindTokenizer)(fts5_api*, const char* name, void** context, fts5_tokenizer*);
};

// Values of xTokenize's `flags`.
inline constexpr int kFts5TokenizeQuery = 0x0001;
inline constexpr int kFts5TokenizeDocument = 0x0004;

// `text` as one double-quoted FTS5 phrase: every double quote doubled, so
// no character of it acts as an operator.
std::string fts5_phrase(std::string_view text);

// The connection's FTS5 interface (version 2 or later).
Result<fts5_api*> find_fts5_api(Database& db);

}  // namespace pelta::db
