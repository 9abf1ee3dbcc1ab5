// Registration of the history, search and snippet commands.
#include "commands/storage_commands.h"

#include <mutex>

#include "db/history.h"
#include "db/search.h"
#include "db/snippets.h"
#include "platform/clock.h"
#include "state/events.h"

namespace pelta::commands {
namespace {

// Runs `work` on the connection under the db lock; the lock is released
// before the caller emits anything.
template <typename Work>
auto with_db(app::AppContext& ctx, Work&& work) {
  // Handlers run on a pool of threads but share one connection, so each piece of work has it
  // alone. The plain auto return type hands the result back by value, built before the lock is
  // dropped; nothing may call with_db again from inside `work`, as the mutex would be locked twice
  // by one thread.
  std::lock_guard lock(ctx.state.db_mutex);
  return work(*ctx.state.db);
}

void history_changed(app::AppContext& ctx) { app::emit(ctx.platform.shell, app::kHistoryChanged); }

// Answers `result` as JSON and announces the change when it succeeded.
template <typename T, typename ToJson>
Result<Json> changed(app::AppContext& ctx, Result<T> result, ToJson to_json) {
  // A failure leaves without an event, so the front end is not told to reload for a change that
  // did not happen.
  if (!result.ok()) return result.error();
  history_changed(ctx);
  return to_json(*result);
}

// The form for work that yields no value: success is answered with JSON null. The number of
// arguments picks between the two forms, so a caller with a value to return must pass a converter.
Result<Json> changed(app::AppContext& ctx, const Status& status) {
  if (!status.ok()) return status.error();
  history_changed(ctx);
  return Json(nullptr);
}

// A converter with one fixed signature that can be passed to changed(); db::to_json also takes
// pages and counts, so its bare name would not tell the template which one is meant.
Json snippet_json(const db::Snippet& snippet) { return db::to_json(snippet); }

}  // namespace

// Registers two shapes of handler. A reading one calls with_db, then returns the error or converts
// the value, with no event. A changing one passes the result of with_db to changed(); that
// argument is complete before changed() starts, so the lock is free again when the event is
// emitted. The lambdas given to with_db may capture locals by reference because they run before it
// returns.
void add_storage_commands(Dispatcher& dispatcher) {
  dispatcher.add({"search",
                  {{"query", ArgKind::kText},
                   {"filter", ArgKind::kChoice, {"all", "favorites", "snippets", "images"}},
                   {"offset", ArgKind::kUnsigned32},
                   {"limit", ArgKind::kUnsigned32}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    // The decoder has admitted only the four filter names.
                    const db::SearchRequest request{
                        args.text("query"), *db::parse_search_filter(args.text("filter")),
                        args.unsigned32("offset"), args.unsigned32("limit")};
                    // The request is built before this point, so the arguments are decoded without
                    // holding the lock, and the page is turned into JSON after it is released.
                    auto page =
                        with_db(ctx, [&](db::Database& db) { return db::search(db, request); });
                    if (!page.ok()) return page.error();
                    return db::to_json(*page);
                  }});
  dispatcher.add({"get_entry_text",
                  {{"id", ArgKind::kInteger64}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    auto text = with_db(ctx, [&](db::Database& db) {
                      return db::get_entry_text(db, args.integer64("id"));
                    });
                    if (!text.ok()) return text.error();
                    return Json(*text);
                  }});
  dispatcher.add({"toggle_favorite",
                  {{"id", ArgKind::kInteger64}},
                  [](app::AppContext& ctx, const Args& args) {
                    // The converter receives the bool from the database call and answers it as a
                    // JSON boolean, so the page gets the result without a second call.
                    return changed(ctx,
                                   with_db(ctx,
                                           [&](db::Database& db) {
                                             return db::toggle_favorite(db, args.integer64("id"));
                                           }),
                                   [](bool favorite) { return Json(favorite); });
                  }});
  dispatcher.add(
      {"delete_entry", {{"id", ArgKind::kInteger64}}, [](app::AppContext& ctx, const Args& args) {
         // Without a converter this takes the Status form of changed(), so a successful delete
         // answers null.
         return changed(ctx, with_db(ctx, [&](db::Database& db) {
                          return db::delete_entry(db, args.integer64("id"));
                        }));
       }});
  dispatcher.add({"clear_history",
                  {{"includeFavorites", ArgKind::kBoolean}},
                  [](app::AppContext& ctx, const Args& args) {
                    // The number of deleted rows becomes the answer. A count of 0 is a success
                    // like any other, so changed() still emits the event.
                    return changed(ctx,
                                   with_db(ctx,
                                           [&](db::Database& db) {
                                             return db::clear_history(
                                                 db, args.boolean("includeFavorites"));
                                           }),
                                   [](std::int64_t deleted) { return Json(deleted); });
                  }});
  dispatcher.add({"get_counts", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    // Nothing is captured here: the query has no arguments and needs only the
                    // connection.
                    auto counts = with_db(ctx, [](db::Database& db) { return db::get_counts(db); });
                    if (!counts.ok()) return counts.error();
                    return db::to_json(*counts);
                  }});
  dispatcher.add({"get_snippet",
                  {{"id", ArgKind::kInteger64}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    auto snippet = with_db(ctx, [&](db::Database& db) {
                      return db::get_snippet(db, args.integer64("id"));
                    });
                    if (!snippet.ok()) return snippet.error();
                    return snippet_json(*snippet);
                  }});
  dispatcher.add({"create_snippet",
                  {{"name", ArgKind::kText}, {"content", ArgKind::kText}},
                  [](app::AppContext& ctx, const Args& args) {
                    // Read before the lock is taken, so the time passed on is that of the
                    // handler's start and does not include a wait for another command's database
                    // work.
                    const auto now = ctx.platform.clock.now_unix_ms();
                    return changed(ctx,
                                   with_db(ctx,
                                           [&](db::Database& db) {
                                             return db::create_snippet(db, args.text("name"),
                                                                       args.text("content"), now);
                                           }),
                                   snippet_json);
                  }});
  dispatcher.add(
      {"update_snippet",
       {{"id", ArgKind::kInteger64}, {"name", ArgKind::kText}, {"content", ArgKind::kText}},
       [](app::AppContext& ctx, const Args& args) {
         // As for a new snippet, the clock is read outside the lock. The id, name and content go
         // to the database in one call, so no other command can use the connection between reading
         // the arguments and writing them.
         const auto now = ctx.platform.clock.now_unix_ms();
         return changed(ctx,
                        with_db(ctx,
                                [&](db::Database& db) {
                                  return db::update_snippet(db, args.integer64("id"),
                                                            args.text("name"), args.text("content"),
                                                            now);
                                }),
                        snippet_json);
       }});
  dispatcher.add(
      {"delete_snippet", {{"id", ArgKind::kInteger64}}, [](app::AppContext& ctx, const Args& args) {
         // A deleted snippet is announced with the same event as a deleted history entry, so a
         // listener to that one event learns of both.
         return changed(ctx, with_db(ctx, [&](db::Database& db) {
                          return db::delete_snippet(db, args.integer64("id"));
                        }));
       }});
}

}  // namespace pelta::commands
