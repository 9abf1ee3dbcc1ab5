// Decides in memory whether a text matches a phrase of the trigram index
// exactly as the index would: both sides are folded by the index's own
// tokenizer ("trigram case_sensitive 0"), so case folding, invalid UTF-8
// and an embedded NUL behave as in a MATCH query. Pure ASCII text takes a
// fast path with the same result.
//
// Threading: one instance per search call, used by one thread while the
// db lock is held. Owns its tokenizer instance.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

class TrigramMatcher {
 public:
  // Finds the connection's trigram tokenizer.
  static Result<std::unique_ptr<TrigramMatcher>> create(Database& db);
  ~TrigramMatcher();
  TrigramMatcher(const TrigramMatcher&) = delete;
  TrigramMatcher& operator=(const TrigramMatcher&) = delete;

  // The folded form of a query word of three or more characters; nothing
  // when the tokenizer does not give one trigram per position (a word with
  // a NUL character), so the caller can let the index decide instead.
  std::optional<std::string> fold_phrase(std::string_view word);

  // True iff the index would match `text` against the folded phrase.
  bool matches(std::string_view text, std::string_view folded_phrase);

 private:
  struct Impl;
  explicit TrigramMatcher(std::unique_ptr<Impl> impl);

  // The folded character sequence of `text` as the tokenizer sees it, and
  // the number of trigrams it produced.
  std::size_t fold(std::string_view text, int flags, std::string& out);

  std::unique_ptr<Impl> impl_;
};

}  // namespace pelta::db
