// Registration of the application-shell commands.
#include "commands/app_commands.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "app/app_info.h"
#include "app/desktop_shortcut_commands.h"
#include "app/hotkey.h"
#include "app/running_apps.h"
#include "app/settings_window.h"
#include "app/status_commands.h"
#include "app/tray_menu.h"
#include "commands/settings_commands.h"
#include "paste/paste_command.h"
#include "popup/popup.h"
#include "state/status.h"
#include "transform/transforms.h"

namespace pelta::commands {
namespace {

// Binds the command names of the application shell to the functions that carry them out. Each
// entry gives the dispatcher a name, the arguments it accepts and a lambda; the lambda reads the
// checked arguments, calls the app or paste function and turns its outcome into JSON or an error.
// Small adapters do that last step for commands that answer with a status record, the settings or
// nothing. The name tables used to check the choices of a paste also decode them, so both sides
// must keep using the same ones.
Result<Json> status_result(const Result<app::StatusRecord>& status) {
  if (!status.ok()) return status.error();
  return app::status_json(*status);
}

Result<Json> settings_result(const Result<db::Settings>& settings) {
  if (!settings.ok()) return settings.error();
  return settings_json(*settings);
}

// For commands with nothing to report: success becomes JSON null, so the caller can still tell it
// from an error.
Result<Json> null_result(const Status& status) {
  if (!status.ok()) return status.error();
  return Json(nullptr);
}

// The position of `name` among `names`. REQUIRES: the argument check took
// `name` as one of them.
template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  // A name that is not in the array would give N, one past the last valid position, and the
  // callers cast the result to an enum unchecked.
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The paste request of arguments the dispatcher checked against the same
// names.
paste::PasteRequest paste_request(const Args& args) {
  paste::PasteRequest request;
  // The position in the table becomes the enum value: the third name gives the enumerator with
  // value 2. The order of the names must therefore follow the order of the enumerators, here and
  // for the mode and transform below.
  request.kind = static_cast<paste::ItemKind>(index_of(paste::kItemKindNames, args.text("kind")));
  request.id = args.integer64("id");
  request.mode = static_cast<paste::PasteMode>(index_of(paste::kPasteModeNames, args.text("mode")));
  // A transform that is absent or null leaves the request's own default in place.
  if (const auto name = args.optional_text("transform")) {
    request.transform =
        static_cast<transform::Transform>(index_of(transform::kTransformNames, *name));
  }
  return request;
}

std::vector<std::string_view> choices(std::span<const std::string_view> names) {
  // Copies the views but not the characters, so the names must outlive the returned list.
  return {names.begin(), names.end()};
}

}  // namespace

void add_app_commands(Dispatcher& dispatcher) {
  // The keys and kinds declared here must match what paste_request reads, because the getters for
  // required arguments throw on a key that is not there.
  dispatcher.add({"paste",
                  {{"kind", ArgKind::kChoice, choices(paste::kItemKindNames)},
                   {"id", ArgKind::kInteger64},
                   {"mode", ArgKind::kChoice, choices(paste::kPasteModeNames)},
                   {"transform", ArgKind::kOptionalChoice, choices(transform::kTransformNames)}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    auto outcome = paste::run_paste(ctx, paste_request(args));
                    // The error and the JSON value are different types, so a lambda that returns
                    // both has to spell out its return type; deduction would not compile.
                    if (!outcome.ok()) return outcome.error();
                    return paste::to_json(*outcome);
                  }});
  dispatcher.add({"get_status", {}, [](app::AppContext& ctx, const Args&) {
                    return status_result(app::get_status(ctx));
                  }});
  dispatcher.add({"set_recording",
                  {{"enabled", ArgKind::kBoolean}},
                  [](app::AppContext& ctx, const Args& args) {
                    return status_result(app::set_recording(ctx, args.boolean("enabled")));
                  }});
  dispatcher.add({"give_consent", {}, [](app::AppContext& ctx, const Args&) {
                    return status_result(app::give_consent(ctx));
                  }});
  dispatcher.add({"dismiss_notice", {}, [](app::AppContext& ctx, const Args&) {
                    return null_result(app::dismiss_notice(ctx));
                  }});
  dispatcher.add(
      {"set_hotkey", {{"accelerator", ArgKind::kText}}, [](app::AppContext& ctx, const Args& args) {
         // Answers with the whole settings record, so the caller gets the state after the change
         // without a second call. set_preview does the same.
         return settings_result(app::set_hotkey(ctx, args.text("accelerator")));
       }});
  dispatcher.add(
      {"set_preview", {{"enabled", ArgKind::kBoolean}}, [](app::AppContext& ctx, const Args& args) {
         return settings_result(app::set_preview(ctx, args.boolean("enabled")));
       }});
  dispatcher.add(
      {"get_desktop_shortcut", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
         return app::desktop_shortcut_json(ctx);
       }});
  dispatcher.add({"add_desktop_shortcut", {}, [](app::AppContext& ctx, const Args&) {
                    // The function's result is passed on as it is, with no adapter in between; the
                    // removal below works the same way.
                    return app::add_desktop_shortcut(ctx);
                  }});
  dispatcher.add({"remove_desktop_shortcut", {}, [](app::AppContext& ctx, const Args&) {
                    return app::remove_desktop_shortcut(ctx);
                  }});
  dispatcher.add({"hide_popup", {}, [](app::AppContext& ctx, const Args&) {
                    return null_result(app::hide_popup_command(ctx));
                  }});
  dispatcher.add({"quit_app", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    app::quit_app(ctx);
                    // No outcome of the quit request is looked at, so the reply is null in every
                    // case that returns.
                    return Json(nullptr);
                  }});
  dispatcher.add({"open_settings", {}, [](app::AppContext& ctx, const Args&) {
                    return null_result(app::open_settings(ctx));
                  }});
  dispatcher.add({"list_running_apps", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    auto apps = app::list_running_apps(ctx);
                    if (!apps.ok()) return apps.error();
                    // Starts as an array so that an empty list is sent as [] and not as null.
                    Json list = Json::array();
                    for (const auto& running : *apps) {
                      // The braces hold pairs that each begin with a string, which the JSON
                      // library turns into one object per application.
                      list.push_back({{"exeName", running.exe_name},
                                      {"path", running.path},
                                      {"title", running.title}});
                    }
                    return list;
                  }});
  dispatcher.add({"app_info", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    auto info = app::app_info(ctx);
                    if (!info.ok()) return info.error();
                    return Json(*info);
                  }});
  // Waits for the user's answer in the desktop's dialog (a worker blocks).
  dispatcher.add({"ask_paste_keys", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    auto state = app::ask_paste_keys_again(ctx);
                    if (!state.ok()) return state.error();
                    return Json(*state);
                  }});
}

}  // namespace pelta::commands
