// Search semantics, checked on both the command's search and the reference
// form: word classes, quoting, paging, snippets on the first page, limits
// and the result JSON.
#include "db/search.h"

#include <gtest/gtest.h>

#include "db/snippets.h"
#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

using SearchFn = Result<SearchPage> (*)(Database&, const SearchRequest&);

class SearchTest : public DbTest, public ::testing::WithParamInterface<SearchFn> {
 protected:
  SearchPage run(std::string query, SearchFilter filter = SearchFilter::kAll,
                 std::uint32_t offset = 0, std::uint32_t limit = 50) {
    auto page = GetParam()(db(), SearchRequest{std::move(query), filter, offset, limit});
    EXPECT_TRUE(page.ok()) << page.message();
    return page.ok() ? *page : SearchPage{};
  }
  // "e<id>" for entries, "s<id>" for snippets, in page order.
  static std::vector<std::string> keys(const SearchPage& page) {
    std::vector<std::string> out;
    for (const auto& item : page.items) {
      if (const auto* entry = std::get_if<EntryResult>(&item)) {
        out.push_back("e" + std::to_string(entry->id));
      } else {
        out.push_back("s" + std::to_string(std::get<SnippetResult>(item).id));
      }
    }
    return out;
  }
  std::string e(std::int64_t id) { return "e" + std::to_string(id); }
};

TEST_P(SearchTest, EmptyQueryPagesNewestFirstWithoutSnippets) {
  for (int i = 0; i < 60; ++i) insert_entry(db(), Entry("item " + std::to_string(i)).at(i));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(create_snippet(db(), "s", "item", i).ok());
  SearchPage page = run("", SearchFilter::kAll, 0, 50);
  ASSERT_EQ(page.items.size(), 50u);
  EXPECT_TRUE(page.has_more);
  EXPECT_EQ(keys(page).front(), "e60");
  page = run(" \t", SearchFilter::kAll, 50, 50);
  EXPECT_EQ(page.items.size(), 10u);
  EXPECT_FALSE(page.has_more);
  EXPECT_EQ(keys(page).back(), "e1");
  EXPECT_EQ(run("", SearchFilter::kAll, 0, 0).items.size(), 1u);
  EXPECT_EQ(run("", SearchFilter::kAll, 0, 1000).items.size(), 60u);
}

TEST_P(SearchTest, LimitIsCappedAt200) {
  for (int i = 0; i < 250; ++i) insert_entry(db(), Entry("row").at(i));
  SearchPage page = run("row", SearchFilter::kAll, 0, 1000);
  EXPECT_EQ(page.items.size(), 200u);
  EXPECT_TRUE(page.has_more);
  page = run("ro", SearchFilter::kAll, 200, 1000);
  EXPECT_EQ(page.items.size(), 50u);
  EXPECT_FALSE(page.has_more);
}

TEST_P(SearchTest, LongAndShortWordsMatchSubstringsInAnyCase) {
  const auto hello = insert_entry(db(), Entry("say HELLO WORLD").at(1));
  const auto other = insert_entry(db(), Entry("hello there").at(2));
  const auto greek = insert_entry(db(), Entry("ΆΡΓΟΣ and Ärger").at(3));
  EXPECT_EQ(keys(run("Hello wo")), std::vector<std::string>{e(hello)});
  EXPECT_EQ(keys(run("ELL")), (std::vector<std::string>{e(other), e(hello)}));
  EXPECT_EQ(keys(run("lo")), (std::vector<std::string>{e(other), e(hello)}));
  EXPECT_EQ(keys(run("ärg")), std::vector<std::string>{e(greek)});
  EXPECT_EQ(keys(run("Ά")), std::vector<std::string>{e(greek)});
  EXPECT_TRUE(run("hello zz").items.empty());
  EXPECT_TRUE(run("world hello say missing").items.empty());
}

TEST_P(SearchTest, QuotesStarsAndCaretsAreOrdinaryCharacters) {
  const auto quoted = insert_entry(db(), Entry(R"(she said "hi" loudly)").at(1));
  const auto star = insert_entry(db(), Entry("glob a*b^c").at(2));
  insert_entry(db(), Entry("said hi loudly, abc").at(3));
  EXPECT_EQ(keys(run(R"("hi")")), std::vector<std::string>{e(quoted)});
  EXPECT_EQ(keys(run(R"(said "hi)")), std::vector<std::string>{e(quoted)});
  EXPECT_EQ(keys(run("a*b")), std::vector<std::string>{e(star)});
  EXPECT_EQ(keys(run("^c")), std::vector<std::string>{e(star)});
  EXPECT_EQ(keys(run("b^c")), std::vector<std::string>{e(star)});
  EXPECT_TRUE(run("ab*").items.empty());
  EXPECT_TRUE(run("OR AND NOT").items.empty());
}

TEST_P(SearchTest, SnippetsOpenOnlyTheFirstPageOfTheUnfilteredList) {
  const auto entry = insert_entry(db(), Entry("lab notes").at(1));
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(create_snippet(db(), "AB " + std::to_string(i), "x", i).ok());
  ASSERT_TRUE(create_snippet(db(), "other", "contains aB inside", 10).ok());
  SearchPage page = run("ab");
  ASSERT_EQ(page.items.size(), 6u);
  EXPECT_EQ(keys(page), (std::vector<std::string>{"s8", "s7", "s6", "s5", "s4", e(entry)}));
  EXPECT_FALSE(page.has_more);  // snippets never count
  EXPECT_EQ(keys(run("ab", SearchFilter::kAll, 1)).size(), 0u);
  EXPECT_EQ(keys(run("ab", SearchFilter::kFavorites)).size(), 0u);
  EXPECT_EQ(keys(run("  ")), std::vector<std::string>{e(entry)});
}

TEST_P(SearchTest, SnippetFilterOrdersPastedFirstThenByEdit) {
  ASSERT_TRUE(create_snippet(db(), "a", "one", 10).ok());    // 1
  ASSERT_TRUE(create_snippet(db(), "b", "two", 30).ok());    // 2
  ASSERT_TRUE(create_snippet(db(), "c", "three", 20).ok());  // 3
  ASSERT_TRUE(db().exec("UPDATE snippets SET last_used_at = 5 WHERE id = 1").ok());
  EXPECT_EQ(keys(run("", SearchFilter::kSnippets)), (std::vector<std::string>{"s1", "s2", "s3"}));
  SearchPage page = run("", SearchFilter::kSnippets, 1, 1);
  EXPECT_EQ(keys(page), std::vector<std::string>{"s2"});
  EXPECT_TRUE(page.has_more);
  EXPECT_EQ(keys(run("T", SearchFilter::kSnippets)), (std::vector<std::string>{"s2", "s3"}));
}

TEST_P(SearchTest, FiltersAndTheEntryJson) {
  const auto image = insert_entry(
      db(), Entry("Image 4 × 4").at(1).image().source("C:\\Program Files\\Paint\\MSPAINT.EXE"));
  const auto fav = insert_entry(
      db(), Entry("Image of text").at(2).fav().source("/usr/bin/Gedit ").with_formats(5));
  EXPECT_EQ(keys(run("image", SearchFilter::kImages)), std::vector<std::string>{e(image)});
  EXPECT_EQ(keys(run("image", SearchFilter::kFavorites)), std::vector<std::string>{e(fav)});
  const SearchPage page = run("", SearchFilter::kAll);
  EXPECT_EQ(
      to_json(page).dump(),
      R"({"items":[{"kind":"entry","id":2,"preview":"Image of text","charCount":13,)"
      R"("lineCount":1,"favorite":true,"createdAt":2,"lastUsedAt":2,"sourceApp":"gedit",)"
      R"("contentType":"text","width":null,"height":null,"byteSize":null,"formatted":true,)"
      R"("hasHtml":true,"secretKind":null},{"kind":"entry","id":1,"preview":"Image 4 × 4","charCount":11,)"
      R"("lineCount":1,"favorite":false,"createdAt":1,"lastUsedAt":1,)"
      R"("sourceApp":"mspaint.exe","contentType":"image","width":4,"height":4,)"
      R"("byteSize":100,"formatted":false,"hasHtml":false,"secretKind":null}],"hasMore":false})");
}

TEST_P(SearchTest, ASecretIsListedWithItsKindAndAtMostItsLastFourCharacters) {
  struct Case {
    std::string content;
    std::string kind;
    std::string preview;
  };
  const Case cases[] = {
      {"4111 1111 1111 1234\n", "cardNumber", "1234"},
      {"GB82 WEST 1234 5698 7654 32", "iban", "5432"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEfake\n-----END RSA PRIVATE KEY-----", "privateKey",
       ""},
      {"pw!", "password", "pw!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(db().exec("DELETE FROM entries").ok());
    const auto id = insert_entry(db(), Entry(c.content).at(1));
    auto mark = db().prepare("UPDATE entries SET secret_kind = ?1 WHERE id = ?2");
    ASSERT_TRUE(mark.ok());
    ASSERT_TRUE(mark->bind(1, c.kind).bind(2, id).run().ok());
    mark = Statement();
    const SearchPage page = run("");
    const auto& entry = std::get<EntryResult>(page.items.at(0));
    EXPECT_EQ(entry.preview, c.preview);
    EXPECT_EQ(entry.secret_kind, c.kind);
  }
}

TEST_P(SearchTest, PreviewIsCutTo300Characters) {
  std::string long_text;
  for (int i = 0; i < 400; ++i) long_text += "\xC3\xA9";  // é
  insert_entry(db(), Entry(long_text).at(1));
  const SearchPage page = run("ééé");
  const auto& entry = std::get<EntryResult>(page.items.at(0));
  EXPECT_EQ(entry.preview.size(), 600u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SearchTest, ::testing::Values(&search, &search_reference),
                         [](const auto& param_info) {
                           return param_info.param == &search ? std::string("Command")
                                                              : std::string("Reference");
                         });

TEST(SearchFilterNames, ParseTheFourNamesOnly) {
  EXPECT_EQ(parse_search_filter("all"), SearchFilter::kAll);
  EXPECT_EQ(parse_search_filter("favorites"), SearchFilter::kFavorites);
  EXPECT_EQ(parse_search_filter("snippets"), SearchFilter::kSnippets);
  EXPECT_EQ(parse_search_filter("images"), SearchFilter::kImages);
  EXPECT_EQ(parse_search_filter("Images"), std::nullopt);
}

}  // namespace
}  // namespace pelta::db::testing
