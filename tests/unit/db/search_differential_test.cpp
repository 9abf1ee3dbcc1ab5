// The command's search against the reference query on a generated history:
// every page must be equal row for row, for many queries, filters, offsets
// and limits, with the production thresholds and with thresholds low
// enough that every path (reference, walk, walk given up) is taken.
#include <gtest/gtest.h>

#include <random>

#include "db/search.h"
#include "db/search_walk.h"
#include "db/snippets.h"
#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

using search_internal::search_with_tuning;
using search_internal::WalkTuning;

// Words with case variants, accents, characters whose lower-case form
// differs from the index's folding (U+0130, U+212A Kelvin, final sigma),
// astral characters and the characters that mean something to the index.
const std::vector<std::string> kVocabulary = {
    "alpha",
    "Alpha",
    "ALPHA",
    "beta",
    "gamma",
    "delta",
    "function",
    "return",
    "x",
    "id",
    "https://example.com/a?b=c",
    "std::vector<int>",
    "fn()",
    "{",
    "}",
    "Ärger",
    "ärger",
    "İstanbul",
    "istanbul",
    "\xE2\x84\xAA"
    "elvin",
    "kelvin",
    "ΟΔΟΣ",
    "οδος",
    "straße",
    "STRASSE",
    "\xF0\x9F\x98\x80smile",
    "a*b",
    "c^d",
    "\"quoted\"",
    "it's",
    "NULL",
    "AND",
    "or",
    "ab",
    "zq",
    "ﬁle",
    "file",
    "tab\there",
    "line\nbreak",
    "é",
    "E\xCC\x81",
    "日本語",
    "abc",
};

const std::vector<std::string> kQueries = {
    "",
    " ",
    "a",
    "ab",
    "x",
    "id",
    "zq",
    "é",
    "k",
    "i",
    "ς",
    "σ",
    "日",
    "ΟΔ",
    "\"",
    "*",
    "^",
    "alp",
    "ALP",
    "alpha",
    "alpha beta",
    "beta alpha x",
    "function return id",
    "gamma zq",
    "kelvin",
    "\xE2\x84\xAA"
    "elvin",
    "KELVIN",
    "istanbul",
    "İstanbul",
    "i̇st",
    "ärger",
    "ÄRGER",
    "οδος",
    "ΟΔΟΣ",
    "οδοσ",
    "strasse",
    "straße",
    "\"quoted\"",
    "quoted\"",
    "a*b",
    "*b",
    "c^d",
    "^d",
    "https://example",
    "example.com",
    "std::vector",
    "<int>",
    "fn()",
    "it's",
    "NULL",
    "and",
    "AND",
    "ﬁle",
    "fil",
    "smile",
    "\xF0\x9F\x98\x80",
    "\xF0\x9F\x98\x80s",
    "日本語",
    "本語",
    "e\xCC\x81",
    "tab",
    "missingword",
    "alpha missingword",
    "ab cd ef",
    "a b c",
};

class SearchDifferentialTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    std::mt19937 random(20240229);
    ASSERT_TRUE(db().begin_immediate().ok());
    for (int i = 0; i < 1500; ++i) {
      std::string content;
      const int words = 1 + static_cast<int>(random() % 12);
      for (int w = 0; w < words; ++w) {
        if (w > 0) content += (random() % 5 == 0) ? "" : " ";
        content += kVocabulary[random() % kVocabulary.size()];
      }
      insert_entry(db(), Entry(content)
                             .at(static_cast<std::int64_t>(random() % 400))
                             .fav(random() % 7 == 0)
                             .image(random() % 11 == 0));
    }
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(create_snippet(db(), kVocabulary[random() % kVocabulary.size()],
                                 kVocabulary[random() % kVocabulary.size()], i)
                      .ok());
    }
    ASSERT_TRUE(db().commit().ok());
  }
};

TEST_F(SearchDifferentialTest, PagesEqualTheReferenceRowForRow) {
  const SearchFilter filters[] = {SearchFilter::kAll, SearchFilter::kFavorites,
                                  SearchFilter::kImages, SearchFilter::kSnippets};
  // Offset and limit pairs: first pages, the limit edge cases, deep pages
  // and offsets past the end.
  const std::pair<std::uint32_t, std::uint32_t> windows[] = {{0, 0},  {0, 3},     {1, 1},
                                                             {7, 50}, {60, 1000}, {400, 50}};
  const WalkTuning tunings[] = {
      {},                                                        // production thresholds
      {.frequent_match_count = 1, .walk_budget_rows = 100'000},  // always walk
      {.frequent_match_count = 5, .walk_budget_rows = 40},       // walk, often give up
  };
  int compared = 0;
  int nonempty = 0;
  for (const std::string& query : kQueries) {
    for (SearchFilter filter : filters) {
      for (const auto& [offset, limit] : windows) {
        {
          const SearchRequest request{query, filter, offset, limit};
          auto want = search_reference(db(), request);
          ASSERT_TRUE(want.ok()) << want.message();
          if (!want->items.empty()) ++nonempty;
          for (const WalkTuning& tuning : tunings) {
            auto got = search_with_tuning(db(), request, tuning);
            ASSERT_TRUE(got.ok()) << got.message();
            ASSERT_EQ(to_json(*got).dump(), to_json(*want).dump())
                << "query '" << query << "' filter " << static_cast<int>(filter) << " offset "
                << offset << " limit " << limit << " threshold " << tuning.frequent_match_count;
            ++compared;
          }
        }
      }
    }
  }
  // The generated history must make most pages non-trivial.
  EXPECT_GT(nonempty, compared / 6);
}

}  // namespace
}  // namespace pelta::db::testing
