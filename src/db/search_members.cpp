// member_walk: the set of one word's matches, probed while the covering
// recency index is walked in display order.
#include "db/search_members.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "db/search_query.h"

namespace pelta::db::search_internal {
namespace {

// The ids `expression` matches in `table`, sorted; nothing when there are
// more than `max_members`.
Result<std::optional<std::vector<std::int64_t>>> read_members(Database& db, std::string_view table,
                                                              const std::string& expression,
                                                              std::int64_t max_members) {
  const std::string name(table);
  auto list = db.prepare("SELECT rowid FROM " + name + " WHERE " + name + " MATCH ?1 LIMIT ?2");
  if (!list.ok()) return list.error();
  list->bind(1, expression).bind(2, max_members + 1);
  std::vector<std::int64_t> members;
  while (true) {
    auto row = list->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    if (static_cast<std::int64_t>(members.size()) == max_members) {
      return std::optional<std::vector<std::int64_t>>();
    }
    members.push_back(list->column_int64(0));
  }
  // The index lists ascending ids already; sorting keeps the search
  // correct whatever order it used.
  if (!std::is_sorted(members.begin(), members.end())) std::sort(members.begin(), members.end());
  return std::optional<std::vector<std::int64_t>>(std::move(members));
}

}  // namespace

Result<Outcome> member_walk(Database& db, const SearchRequest& request, std::string_view table,
                            const std::string& expression, const MemberWalkLimits& limits,
                            ItemTest& test, SearchPage& page) {
  auto members = read_members(db, table, expression, limits.max_members);
  if (!members.ok()) return members.error();
  if (!*members) return Outcome::kTooMany;
  const std::vector<std::int64_t>& set = **members;
  // The recency indexes hold the id, so this walk never reads the table.
  auto order = db.prepare("SELECT e.id FROM entries e WHERE 1 = 1" +
                          std::string(filter_clause(request.filter)) +
                          " ORDER BY e.last_used_at DESC, e.id DESC");
  if (!order.ok()) return order.error();
  auto content = db.prepare("SELECT e.content FROM entries e WHERE e.id = ?1");
  if (!content.ok()) return content.error();
  PageIds ids(request.offset, effective_limit(request.limit));
  std::int64_t steps = 0;
  while (true) {
    auto row = order->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    if (++steps > limits.max_steps) return Outcome::kGaveUp;
    const std::int64_t id = order->column_int64(0);
    if (!std::binary_search(set.begin(), set.end(), id)) continue;
    auto item = content->bind(1, id).step();
    if (!item.ok()) return item.error();
    const bool matched = *item && test.matches(*content, 0);
    sqlite3_reset(content->raw());
    if (matched && !ids.add(id)) break;
  }
  order = Statement();
  content = Statement();
  PELTA_RETURN_IF_ERROR(ids.fill(db, page));
  return Outcome::kDone;
}

}  // namespace pelta::db::search_internal
