// Registration of the application-shell commands.
#include "commands/app_commands.h"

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

namespace pelta::commands {
namespace {

Result<Json> status_result(const Result<app::StatusRecord>& status) {
  if (!status.ok()) return status.error();
  return app::status_json(*status);
}

Result<Json> settings_result(const Result<db::Settings>& settings) {
  if (!settings.ok()) return settings.error();
  return settings_json(*settings);
}

Result<Json> null_result(const Status& status) {
  if (!status.ok()) return status.error();
  return Json(nullptr);
}

}  // namespace

void add_app_commands(Dispatcher& dispatcher) {
  dispatcher.add({"paste",
                  {{"kind", ArgKind::kChoice, {"entry", "snippet"}},
                   {"id", ArgKind::kInteger64},
                   {"mode", ArgKind::kChoice, {"paste", "copy"}},
                   {"transform",
                    ArgKind::kOptionalChoice,
                    {"plain", "trim", "upper", "lower", "title", "singleLine"}}},
                  [](app::AppContext& ctx, const Args& args) -> Result<Json> {
                    auto request = paste::make_paste_request(
                        args.text("kind"), args.integer64("id"), args.text("mode"),
                        args.optional_text("transform"));
                    if (!request.ok()) return request.error();
                    auto outcome = paste::run_paste(ctx, *request);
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
                    return Json(nullptr);
                  }});
  dispatcher.add({"open_settings", {}, [](app::AppContext& ctx, const Args&) {
                    return null_result(app::open_settings(ctx));
                  }});
  dispatcher.add({"list_running_apps", {}, [](app::AppContext& ctx, const Args&) -> Result<Json> {
                    auto apps = app::list_running_apps(ctx);
                    if (!apps.ok()) return apps.error();
                    Json list = Json::array();
                    for (const auto& running : *apps) {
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
