// Hostile search input: control characters, very many words and many query
// shapes give answers (never a database error) and keep memory bounded.
#include <gtest/gtest.h>

#include "db/search.h"
#include "db/snippets.h"
#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

using SearchFn = Result<SearchPage> (*)(Database&, const SearchRequest&);

// Runs each TEST_P below once per function given in the instantiation, so the search and its
// reference must both meet the same expectations. The parameter is a plain function pointer, which
// GetParam() returns for a direct call.
class SearchInputTest : public DbTest, public ::testing::WithParamInterface<SearchFn> {
 protected:
  // The ids found for `query` in `filter`; fails the test on an error.
  std::vector<std::int64_t> ids(std::string query, SearchFilter filter = SearchFilter::kAll) {
    // Asks for the first 50 results only, which is ample for the one or two rows that these tests
    // insert.
    auto page = GetParam()(db(), SearchRequest{std::move(query), filter, 0, 50});
    EXPECT_TRUE(page.ok()) << page.message();
    std::vector<std::int64_t> out;
    if (!page.ok()) return out;
    for (const auto& item : page->items) {
      if (const auto* entry = std::get_if<EntryResult>(&item)) out.push_back(entry->id);
      // Snippet ids are negated so that both kinds fit in one list without clashing: entry 1 gives
      // 1, snippet 1 gives -1.
      if (const auto* snippet = std::get_if<SnippetResult>(&item)) out.push_back(-snippet->id);
    }
    return out;
  }
};

// Each copy is followed by a space, the last one too, so text appended to the result becomes a
// word of its own: "a" twice plus "zzz" gives "a a zzz".
std::string repeated(const std::string& word, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += word + " ";
  return out;
}

TEST_P(SearchInputTest, ControlCharactersSeparateWordsLikeWhiteSpace) {
  const std::int64_t both = insert_entry(db(), Entry("alpha beta").at(2));
  insert_entry(db(), Entry("alpha only").at(1));
  ASSERT_TRUE(create_snippet(db(), "n", "alpha beta", 5).ok());
  // The query with a plain space is the baseline for all the separators below. The entry "alpha
  // only" would join the results if the second word were lost.
  const std::vector<std::int64_t> expected = ids("alpha beta");
  ASSERT_EQ(expected.front(), -1);
  ASSERT_EQ(expected.back(), both);
  // The explicit lengths keep the NUL bytes, since a string built from the bare literal would stop
  // at the first one: 5 + 1 + 4 = 10. The literals are split after the hex escapes because the
  // "be" of "beta" would be read as more hex digits.
  for (const std::string& query : {std::string("alpha\0beta", 10),
                                   std::string("alpha\x01"
                                               "beta"),
                                   std::string("alpha\x7f"
                                               "beta"),
                                   std::string("alpha\xc2\x85"
                                               "beta"),
                                   std::string("alpha\xc2\x9f"
                                               "beta"),
                                   std::string("\0alpha beta\0", 12)}) {
    SCOPED_TRACE(::testing::PrintToString(query));
    EXPECT_EQ(ids(query), expected);
    EXPECT_EQ(ids(query, SearchFilter::kSnippets), std::vector<std::int64_t>{-1});
  }
  // Not a control character: U+00A0 is white space, U+00C2 a letter.
  EXPECT_EQ(ids("alpha\xc2\xa0"
                "beta"),
            expected);
  // The letter joins both halves into one word, which no row contains.
  EXPECT_TRUE(ids("alpha\xc3\x82"
                  "beta")
                  .empty());
}

TEST_P(SearchInputTest, WordsAfterTheCapAreIgnored) {
  const std::int64_t id = insert_entry(db(), Entry("a b c abc").at(1));
  // Repeats count towards the cap: after kMaxQueryWords copies of "a", "zzz" is one word too many
  // and the entry is still found.
  for (const std::string& query :
       {repeated("a", 1000), repeated("abc", 1000), repeated("a abc", 600),
        repeated("a", kMaxQueryWords) + "zzz", repeated("abc", kMaxQueryWords) + "q"}) {
    SCOPED_TRACE(query.substr(0, 40));
    EXPECT_EQ(ids(query), std::vector<std::int64_t>{id});
    EXPECT_TRUE(ids(query, SearchFilter::kSnippets).empty());
  }
  // With one copy fewer, "zzz" is the last word that counts, and it matches nothing.
  EXPECT_TRUE(ids(repeated("a", kMaxQueryWords - 1) + "zzz").empty());
}

TEST_P(SearchInputTest, StatementCacheStaysBoundedAcrossQueryShapes) {
  insert_entry(db(), Entry("a b c abc").at(1));
  for (std::size_t words = 1; words <= kMaxQueryWords; ++words) {
    for (const char* word : {"a", "abc"}) {
      for (const SearchFilter filter : {SearchFilter::kAll, SearchFilter::kFavorites,
                                        SearchFilter::kImages, SearchFilter::kSnippets}) {
        ids(repeated(word, words), filter);
        // The pair doubles the word count, so these queries also run past the cap.
        ids(repeated("a abc", words), filter);
      }
    }
  }
  EXPECT_LE(db().cached_statement_count(), kMaxCachedStatements);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SearchInputTest, ::testing::Values(&search, &search_reference),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // pointer is mapped to a word.
                           return param_info.param == &search ? std::string("Search")
                                                              : std::string("Reference");
                         });

TEST_F(DbTest, StatementCacheEvictsTheLeastRecentlyUsedIdleStatement) {
  auto held = db().prepare("SELECT 0");
  ASSERT_TRUE(held.ok());
  for (std::size_t i = 1; i <= 3 * kMaxCachedStatements; ++i) {
    // Each number makes a different SQL text, so no pass can reuse an earlier statement. The
    // handle goes out of scope at the end of the pass, which leaves its statement idle.
    auto statement = db().prepare("SELECT " + std::to_string(i));
    ASSERT_TRUE(statement.ok());
    ASSERT_TRUE(statement->step().value());
    EXPECT_EQ(statement->column_int64(0), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(db().cached_statement_count(), kMaxCachedStatements);
  // The held statement was never evicted under its holder.
  ASSERT_TRUE(held->step().value());
  EXPECT_EQ(held->column_int64(0), 0);
}

}  // namespace
}  // namespace pelta::db::testing
