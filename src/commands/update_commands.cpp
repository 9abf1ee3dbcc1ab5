// The updater's commands over the update state of the context.
#include "commands/update_commands.h"

#include "updates/update_state.h"

namespace pelta::commands {
namespace {

// Connects the updater to the front end through small handlers that hold no state of their own.
// Status answers come from a snapshot of the context's update state, turned into JSON here;
// install and dismiss answer null or the updater's error.
Json status_now(app::AppContext& ctx) {
  return updates::update_status_json(updates::update_status_snapshot(updates::updates_of(ctx)));
}

}  // namespace

void add_update_commands(Dispatcher& dispatcher) {
  dispatcher.add({"get_update_status", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    return status_now(ctx);
                  }});
  dispatcher.add({"check_for_updates", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    updates::check_for_updates_now(ctx);
                    // The snapshot is taken after the check call returns, so the answer includes
                    // what that call has already changed in the state.
                    return status_now(ctx);
                  }});
  dispatcher.add({"install_update", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    auto installed = updates::install_update(ctx);
                    if (!installed.ok()) return installed.error();
                    return Json(nullptr);
                  }});
  dispatcher.add(
      {"dismiss_update_notice", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
         // The macro leaves the handler with the error on failure; null is reached only on
         // success.
         PELTA_RETURN_IF_ERROR(updates::dismiss_update_notice(ctx));
         return Json(nullptr);
       }});
}

}  // namespace pelta::commands
