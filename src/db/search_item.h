// Internal to the search: the in-memory test of one history item against
// every query word, and the ids of one page collected in display order.
// Shared by the recency walk, the listing of a word's matches and the
// membership walk, so each finds exactly the reference query's items.
//
// Threading: one instance of each per search call, used by one thread
// while the db lock is held.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "db/search.h"
#include "db/trigram_match.h"

namespace pelta::db::search_internal {

inline constexpr std::int64_t kUncounted = std::numeric_limits<std::int64_t>::max();

// One word as tested against an item's text in memory.
struct WordTest {
  bool long_word = false;
  std::string needle;               // folded phrase (long word) or lower-cased word (short)
  std::int64_t count = kUncounted;  // index matches (or their estimate): the rarest is tested first
};

// Decides for one row whether it matches every word, exactly as the
// reference query would: long words as the trigram index folds them,
// short words as fold_contains lower-cases.
class ItemTest {
 public:
  ItemTest(std::unique_ptr<TrigramMatcher> matcher, std::vector<WordTest> words);

  // True iff the text in `column` of the current row holds every word.
  bool matches(const Statement& row, int column);

 private:
  std::unique_ptr<TrigramMatcher> matcher_;
  std::vector<WordTest> words_;
};

// The ids of one page, collected from matches in display order.
class PageIds {
 public:
  PageIds(std::uint32_t offset, std::uint32_t limit) : offset_(offset), limit_(limit) {}

  // False once the page is full and one more match was seen.
  bool add(std::int64_t id);

  // Appends the page's items, read in full, to `page`.
  Status fill(Database& db, SearchPage& page) const;

 private:
  std::uint32_t offset_;
  std::uint32_t limit_;
  std::uint32_t skipped_ = 0;
  std::vector<std::int64_t> ids_;
  bool has_more_ = false;
};

// kGaveUp: a walk passed its budget; kTooMany: a set of ids was larger
// than its limit.
enum class Outcome { kDone, kGaveUp, kTooMany };

}  // namespace pelta::db::search_internal
