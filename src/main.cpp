// pelta: the tray program. Reads its options, opens the desktop backend
// (one instance per session), runs the start-up routine on the UI thread
// and serves the front end's commands from a worker pool until Quit.
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core_dumps.h"
#include "app/data_dir.h"
#include "app/settings_window.h"
#include "app/startup.h"
#include "app/tray_menu.h"
#include "base/log.h"
#include "base/version.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "platform/gtk/running_instance.h"
#include "platform/gtk/desktop_platform.h"
#include "platform/shell.h"
#include "popup/popup.h"
#include "updates/build_config.h"
#include "updates/installation.h"
#include "updates/program_updates.h"
#include "updates/updater.h"

namespace {

constexpr const char* kUsage =
    "usage: pelta [--data-dir DIR] [--autostart] [--show-popup]\n"
    "       pelta --quit        end the running Pelta\n"
    "       pelta --help | --version\n"
    "\n"
    "  --data-dir DIR  keep the history in DIR instead of $XDG_DATA_HOME/com.pelta.app\n"
    "  --autostart     started at sign-in: stay in the tray once set up\n"
    "  --show-popup    open the popup (of the running Pelta, else once started)\n";
constexpr int kUsageExitStatus = 2;
constexpr int kNoDisplayExitStatus = 1;
// Commands block their worker (a paste waits for focus and keys), so two
// let a search run while a paste waits.
constexpr std::size_t kCommandWorkers = 2;

struct Options {
  pelta::app::StartupOptions startup;
  // Show the popup: the running instance's, else this one's once started
  // (what a desktop's own shortcut runs where no program may grab keys).
  bool show_popup = false;
  // End the running instance as its "Quit Pelta" does; start nothing.
  bool quit = false;
  bool help = false;
  bool version = false;
};

// The options, or the one-line reason they are not understood.
std::variant<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--autostart") {
      options.startup.autostart = true;
    } else if (arg == "--show-popup") {
      options.show_popup = true;
    } else if (arg == "--quit") {
      options.quit = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--data-dir") {
      if (i + 1 == argc) return std::string("--data-dir needs a folder");
      options.startup.data_dir = std::filesystem::path(argv[++i]);
    } else {
      return "unknown option \u201c" + std::string(arg) + "\u201d";
    }
  }
  if (options.quit && options.show_popup)
    return std::string("--quit and --show-popup exclude each other");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // No core file; still dumpable, so that desktop services (KWin's grants)
  // can read which program this is.
  pelta::app::disable_core_dumps(pelta::app::CoreDumps::kNoCoreFile);
  const auto parsed = parse_options(argc, argv);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "pelta: %s (pelta --help lists the options)\n", problem->c_str());
    return kUsageExitStatus;
  }
  const Options* options = &std::get<Options>(parsed);
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("pelta %s\n", pelta::kVersion);
    return 0;
  }
  // A second start with --show-popup or --quit hands over before GTK
  // opens the display; with no instance to take it, the regular start
  // below shows the popup once ready, or says none runs.
  if (options->show_popup || options->quit) {
    using pelta::platform::HandOver;
    const HandOver handed = pelta::platform::hand_over_to_running_instance(
        pelta::kAppIdentifier,
        options->quit ? pelta::platform::kQuitAction : pelta::platform::kShowPopupAction);
    if (handed == HandOver::kDone) return 0;
  }
  const auto update_settings = pelta::updates::build_update_settings();
  std::string error;
  // Start-up resolves it again and reports a failure; here it only names
  // where the desktop portal's restore token is kept.
  const auto data_dir = pelta::app::resolve_data_dir(options->startup.data_dir);
  auto desktop = pelta::platform::CreateDesktopPlatform(
      {.extra_roots = update_settings.ca_bundle,
       .program = pelta::updates::running_executable().string(),
       .data_dir = data_dir.ok() ? *data_dir : std::filesystem::path(),
       .show_popup = options->show_popup,
       .quit = options->quit},
      &error);
  if (!desktop) {
    std::fprintf(stderr, "pelta: %s\n", error.c_str());
    return kNoDisplayExitStatus;
  }

  asio::thread_pool pool(kCommandWorkers);
  std::unique_ptr<pelta::updates::Updates> updates;
  std::unique_ptr<pelta::app::RunningApp> app;
  std::unique_ptr<pelta::commands::Dispatcher> dispatcher;
  // An installed update replaces this process with the new program, started
  // with the same arguments.
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  // The first instance only: a second copy hands over before this runs.
  auto start = [&](pelta::platform::Platform& platform) -> int {
    updates = pelta::updates::make_program_updates(
        platform, update_settings, pelta::updates::running_executable(),
        [arguments](const std::filesystem::path& program) {
          pelta::updates::exec_in_place(program, arguments);
        });
    pelta::app::StartupOptions startup_options = options->startup;
    startup_options.updates = updates.get();
    auto started = pelta::app::run_startup(platform, startup_options);
    if (!started.error.empty()) std::fprintf(stderr, "pelta: %s\n", started.error.c_str());
    if (!started.app) return started.exit_status;
    app = std::move(started.app);
    pelta::app::AppContext& ctx = *app->context;
    dispatcher = std::make_unique<pelta::commands::Dispatcher>(ctx, pool);
    pelta::commands::add_all_commands(*dispatcher);
    // The pool stops (and joins) when the app goes, after the main loop ended.
    desktop->set_media_submit([pool = app->media.get()](std::string path,
                                                        pelta::media::MediaPolicy policy,
                                                        pelta::media::MediaResponder respond) {
      pool->submit(std::move(path), policy, std::move(respond));
    });
    platform.shell.set_command_handler(
        [&dispatcher = *dispatcher](std::string_view, std::string cmd, std::string args,
                                    std::function<void(pelta::platform::CommandReply)> reply) {
          dispatcher.dispatch(cmd, args, std::move(reply));
        });
    if (desktop->xwayland()) {
      pelta::log_line("wayland session: only copies made in X11 applications can be recorded");
    }
    return 0;
  };
  auto second_start = [&] {
    if (app) pelta::app::open_settings_window(*app->context);
  };
  desktop->set_show_popup([&] {
    if (app) pelta::app::show_popup(*app->context, true);
  });
  desktop->set_quit([&] {
    if (app) pelta::app::quit_app(*app->context);
  });

  const int status = desktop->run(start, second_start, &error);
  if (!error.empty()) std::fprintf(stderr, "pelta: %s\n", error.c_str());
  // Commands still running finish before the state they use goes away.
  pool.join();
  return status;
}
