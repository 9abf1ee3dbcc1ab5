// The command's search against the reference query on generated histories:
// every page must be equal row for row, for many queries, filters, offsets
// and limits, with the production thresholds and with thresholds that
// force every path (listing a word's matches, the walk, the walk given up
// and the combined listing). The histories mix long and short words in
// many scripts, hold short words only, have rows changed and deleted after
// indexing, or had their short-word index built by the migration from
// schema version 3 instead of the triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "db/schema.h"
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
    // Chinese and Japanese, where most words have one or two characters.
    "中国",
    "中文",
    "国家",
    "人",
    "東京",
    "ひらがな",
    "カタカナ",
    "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85",  // half-width katakana
    "の",
    // Turkish dotted and dotless i.
    "I",
    "ı",
    "İ",
    "DİYARBAKIR",
    "ıstakoz",
    "Iİıi",
    // German sharp s, small and capital.
    "ß",
    "\xE1\xBA\x9E",
    "Fuß",
    "FUSS",
    // Emoji: with a skin tone, a joined family, a flag.
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
    // Combining marks, alone and after a letter.
    "a\xCC\x88",
    "\xC3\xA4",
    "n\xCC\x83o",
    "\xCC\x81",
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
    "中",
    "中国",
    "国",
    "中国 人",
    "東京 の",
    "日本",
    "カタカナ",
    "\xEF\xBD\xB6\xEF\xBE\x80",
    "ı",
    "I",
    "i\xCC\x87",
    "İ",
    "iı",
    "dİ",
    "diyarbakır",
    "DİYARBAKIR ı",
    "ß",
    "\xE1\xBA\x9E",
    "ss",
    "fuß",
    "fuss ß",
    "\xF0\x9F\x91\x8D",
    "\xF0\x9F\x8F\xBD",
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
    "\xE2\x80\x8D",
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
    "\xCC\x81",
    "a\xCC\x88",
    "\xC3\xA4",
    "\xC3\x84",
    "\xCC\x83o",
    "function 中",
    "alpha ß ı",
    "zq 中国",
};

// Words of one or two characters only, in the same scripts.
const std::vector<std::string> kShortVocabulary = {"a",
                                                   "ab",
                                                   "AB",
                                                   "x",
                                                   "id",
                                                   "zq",
                                                   "\xC3\xA9",
                                                   "E\xCC\x81",
                                                   "中",
                                                   "中国",
                                                   "国",
                                                   "人",
                                                   "の",
                                                   "東",
                                                   "カ",
                                                   "\xEF\xBD\xB6\xEF\xBE\x80",
                                                   "ı",
                                                   "I",
                                                   "İ",
                                                   "iı",
                                                   "ß",
                                                   "\xE1\xBA\x9E",
                                                   "SS",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                                   "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                                   "a\xCC\x88",
                                                   "\xC3\xA4",
                                                   "\"",
                                                   "*",
                                                   "ς",
                                                   "Σ",
                                                   "\xE2\x84\xAA",
                                                   "k",
                                                   "ﬁ"};

const std::vector<std::string> kShortQueries = {"a",
                                                "ab",
                                                "b",
                                                "x",
                                                "\xC3\xA9",
                                                "e\xCC\x81",
                                                "\xCC\x81",
                                                "中",
                                                "中国",
                                                "国",
                                                "中 国",
                                                "カ",
                                                "\xEF\xBD\xB6\xEF\xBE\x80",
                                                "ı",
                                                "i",
                                                "İ",
                                                "i\xCC\x87",
                                                "ß",
                                                "\xE1\xBA\x9E",
                                                "ss",
                                                "\xF0\x9F\x98\x80",
                                                "\xF0\x9F\x91\x8D",
                                                "\xF0\x9F\x87\xA9",
                                                "a\xCC\x88",
                                                "\xC3\xA4",
                                                "\"",
                                                "*",
                                                "ς",
                                                "σ",
                                                "k",
                                                "K",
                                                "ﬁ",
                                                "fi",
                                                "zq",
                                                "a zq",
                                                "ab 中",
                                                "",
                                                "ab x"};

// Search against the reference for every query, filter, window and
// tuning; returns the number of non-empty reference pages.
int expect_equal_pages(Database& db, const std::vector<std::string>& queries) {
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
      {.frequent_match_count = 100'000, .walk_budget_rows = 1},  // always list matches
      // Frequent words through the membership walk, which finishes or gives up.
      {.frequent_match_count = 1, .walk_budget_rows = 100'000, .prefer_members = true},
      {.frequent_match_count = 5, .walk_budget_rows = 40, .prefer_members = true},
  };
  int nonempty = 0;
  for (const std::string& query : queries) {
    for (SearchFilter filter : filters) {
      for (const auto& [offset, limit] : windows) {
        const SearchRequest request{query, filter, offset, limit};
        auto want = search_reference(db, request);
        EXPECT_TRUE(want.ok()) << want.message();
        if (!want.ok()) return nonempty;
        if (!want->items.empty()) ++nonempty;
        for (const WalkTuning& tuning : tunings) {
          auto got = search_with_tuning(db, request, tuning);
          EXPECT_TRUE(got.ok()) << got.message();
          if (!got.ok()) return nonempty;
          EXPECT_EQ(to_json(*got).dump(), to_json(*want).dump())
              << "query '" << query << "' filter " << static_cast<int>(filter) << " offset "
              << offset << " limit " << limit << " threshold " << tuning.frequent_match_count
              << " budget " << tuning.walk_budget_rows << " members " << tuning.prefer_members;
          if (::testing::Test::HasFailure()) return nonempty;
        }
      }
    }
  }
  return nonempty;
}

// Items of 1 to 12 words of `vocabulary`, sometimes run together, with
// random times, favourites and images, and a dozen snippets.
void fill_generated(Database& db, const std::vector<std::string>& vocabulary, int items) {
  std::mt19937 random(20240229);
  ASSERT_TRUE(db.begin_immediate().ok());
  for (int i = 0; i < items; ++i) {
    std::string content;
    const int words = 1 + static_cast<int>(random() % 12);
    for (int w = 0; w < words; ++w) {
      if (w > 0) content += (random() % 5 == 0) ? "" : " ";
      content += vocabulary[random() % vocabulary.size()];
    }
    insert_entry(db, Entry(content)
                         .at(static_cast<std::int64_t>(random() % 400))
                         .fav(random() % 7 == 0)
                         .image(random() % 11 == 0));
  }
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(create_snippet(db, vocabulary[random() % vocabulary.size()],
                               vocabulary[random() % vocabulary.size()], i)
                    .ok());
  }
  ASSERT_TRUE(db.commit().ok());
}

// The short-word index agrees with what its tokenizer makes of the rows.
void expect_gram_index_intact(Database& db) {
  const Status checked =
      db.exec("INSERT INTO entries_grams(entries_grams) VALUES ('integrity-check')");
  EXPECT_TRUE(checked.ok()) << checked.message();
}

constexpr int kItems = 1500;

// Queries of two to four words, each common in the generated histories
// (long and short, in several scripts), so that every word's count
// reaches the production caps' tuned-down forms and the walks decide.
std::vector<std::string> common_word_queries(const std::vector<std::string>& vocabulary,
                                             int count) {
  std::mt19937 random(77);
  std::vector<std::string> queries;
  for (int i = 0; i < count; ++i) {
    std::string query;
    const int words = 2 + static_cast<int>(random() % 3);
    for (int w = 0; w < words; ++w) {
      const std::string& word = vocabulary[random() % vocabulary.size()];
      if (word.find_first_of(" \t\n") != std::string::npos) continue;
      if (!query.empty()) query += ' ';
      // A word's piece matches more items than the word.
      const bool ascii = std::all_of(word.begin(), word.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      query += w == 1 && ascii && word.size() > 4 ? word.substr(0, 3) : word;
    }
    queries.push_back(query);
  }
  return queries;
}

std::vector<std::string> all_queries() {
  std::vector<std::string> queries = kQueries;
  queries.insert(queries.end(), kShortQueries.begin(), kShortQueries.end());
  const auto common = common_word_queries(kVocabulary, 16);
  queries.insert(queries.end(), common.begin(), common.end());
  return queries;
}

TEST_F(DbTest, MixedHistoryPagesEqualTheReference) {
  fill_generated(db(), kVocabulary, kItems);
  // Changes after indexing go through the delete half of the triggers.
  ASSERT_TRUE(db().exec("UPDATE entries SET content = content || ' ı中' WHERE id % 17 = 0").ok());
  ASSERT_TRUE(db().exec("DELETE FROM entries WHERE id % 13 = 0").ok());
  expect_gram_index_intact(db());
  const auto queries = all_queries();
  // The generated history must make many pages non-trivial.
  EXPECT_GT(expect_equal_pages(db(), queries), static_cast<int>(queries.size()) * 4);
}

TEST_F(DbTest, ShortWordHistoryPagesEqualTheReference) {
  fill_generated(db(), kShortVocabulary, kItems);
  expect_gram_index_intact(db());
  std::vector<std::string> queries = kShortQueries;
  const auto common = common_word_queries(kShortVocabulary, 8);
  queries.insert(queries.end(), common.begin(), common.end());
  EXPECT_GT(expect_equal_pages(db(), queries), static_cast<int>(queries.size()) * 4);
}

// A history written by the version-3 program: the short-word index is built
// by the migration when the file is opened.
TEST(SearchAfterMigrationTest, PagesEqualTheReference) {
  TempDir dir;
  const auto path = dir.path() / "pelta.db";
  std::string schema;
  for (int step = 1; step <= 3; ++step) schema += std::string(kMigrations[step - 1].script);
  exec_on_file(path, schema + "PRAGMA user_version = 3;");
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Database old(raw);
    std::vector<std::string> vocabulary = kVocabulary;
    vocabulary.insert(vocabulary.end(), kShortVocabulary.begin(), kShortVocabulary.end());
    fill_generated(old, vocabulary, kItems);
  }
  auto db = open_database(path);
  ASSERT_TRUE(db.ok()) << db.message();
  ASSERT_EQ(query_int(**db, "PRAGMA user_version"), kSchemaVersion);
  expect_gram_index_intact(**db);
  const auto queries = all_queries();
  EXPECT_GT(expect_equal_pages(**db, queries), static_cast<int>(queries.size()) * 4);
}

}  // namespace
}  // namespace pelta::db::testing
