// Snippets: validation limits counted in characters and UTF-16 units, and
// the create/read/update/delete statements.
#include "db/snippets.h"

#include <gtest/gtest.h>

#include "db_fixture.h"

namespace pelta::db::testing {
namespace {

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(ValidateSnippet, RulesInOrderAsATable) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    std::string name;
    std::string content;
    std::string error;  // empty = accepted
  };
  const Case cases[] = {
      {" \t ", "x", "Snippet name is required."},
      {"", "", "Snippet name is required."},
      {std::string(120, 'n'), "x", ""},
      {std::string(121, 'n'), "x", "Snippet name must be 120 characters or fewer."},
      {repeat(emoji, 120), "x", ""},
      {repeat(emoji, 121), "x", "Snippet name must be 120 characters or fewer."},
      {"  " + std::string(120, 'n') + "\xE3\x80\x80", "x", ""},  // trimmed first
      {"n", " ", "Snippet text can't be empty."},
      {"n", "\xE3\x80\x80\n", "Snippet text can't be empty."},
      {"n", std::string(1'048'576, 'c'), ""},
      {"n", std::string(1'048'577, 'c'), "Snippet text is too large."},
      {"n", repeat(emoji, 524'288), ""},
      {"n", repeat(emoji, 600'000), "Snippet text is too large."},
  };
  for (const Case& c : cases) {
    auto fields = validate_snippet(c.name, c.content);
    EXPECT_EQ(fields.ok() ? std::string() : fields.message(), c.error)
        << c.name.size() << "/" << c.content.size();
  }
}

TEST_F(DbTest, SnippetLifecycle) {
  auto created = create_snippet(db(), "  Greeting  ", " x ", 100);
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_EQ(created->name, "Greeting");
  EXPECT_EQ(created->content, " x ");
  EXPECT_EQ(to_json(*created).dump(),
            R"({"id":1,"name":"Greeting","content":" x ","createdAt":100,"updatedAt":100,)"
            R"("lastUsedAt":null})");

  ASSERT_TRUE(db().exec("UPDATE snippets SET last_used_at = 150 WHERE id = 1").ok());
  auto updated = update_snippet(db(), created->id, "Hello", "{date}", 200);
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->created_at, 100);
  EXPECT_EQ(updated->updated_at, 200);
  EXPECT_EQ(updated->last_used_at, 150);
  EXPECT_EQ(*get_snippet(db(), created->id), *updated);

  EXPECT_TRUE(create_snippet(db(), "Hello", "same name is fine", 300).ok());
  EXPECT_EQ(update_snippet(db(), created->id, "", "x", 1).message(), "Snippet name is required.");
  EXPECT_TRUE(delete_snippet(db(), created->id).ok());
  EXPECT_TRUE(delete_snippet(db(), created->id).ok());
  EXPECT_EQ(get_snippet(db(), created->id).message(), "That snippet no longer exists.");
  EXPECT_EQ(update_snippet(db(), created->id, "a", "b", 1).message(),
            "That snippet no longer exists.");
}

}  // namespace
}  // namespace pelta::db::testing
