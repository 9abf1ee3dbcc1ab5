// pelta-cli: runs the storage and settings commands, stores text read from
// standard input as a copied item, and updates the installation it runs
// from, on the same core as the app. There is no desktop here: the desktop
// ports refuse with a sentence that says so; the clock and HTTPS are real.
#include <unistd.h>

#include <asio/thread_pool.hpp>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_dumps.h"
#include "app/startup.h"
#include "base/version.h"
#include "capture/capture_store.h"
#include "cli/forget_me_command.h"
#include "commands/registry.h"
#include "platform/curl/curl_http.h"
#include "platform/headless/headless_platform.h"
#include "platform/system_clock.h"
#include "rich/text_prepare.h"
#include "rich/unicode_text.h"
#include "updates/build_config.h"
#include "updates/program_updates.h"
#include "updates/update_state.h"

namespace {

constexpr const char* kUsage =
    "usage: pelta-cli [--data-dir DIR] call COMMAND [JSON-ARGS | -]   (- : arguments on stdin)\n"
    "       pelta-cli [--data-dir DIR] add-text [--source PATH]   (text on stdin)\n"
    "       pelta-cli [--data-dir DIR] update\n"
    "       pelta-cli forget-me [--yes]   (removes your history, settings, autostart entry and "
    "desktop shortcut)\n"
    "       pelta-cli --help | --version\n";
constexpr int kUsageExitStatus = 2;

// Progress lines are printed each time this many more bytes arrived.
constexpr std::uint64_t kProgressStepBytes = std::uint64_t{1024} * 1024;

// The commands a script may run: storage, settings and the status.
const std::set<std::string, std::less<>> kCliCommands = {
    "search",       "get_entry_text",  "toggle_favorite", "delete_entry",   "clear_history",
    "get_counts",   "get_snippet",     "create_snippet",  "update_snippet", "delete_snippet",
    "get_settings", "update_settings", "get_status"};

// UTF-8 from standard input as the UTF-16 units a clipboard would hold;
// invalid sequences become U+FFFD.
std::u16string utf16_from_utf8(std::string_view input) {
  const std::string text = pelta::rich::utf8_lossy(input);
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = pelta::rich::next_scalar(text, pos);
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

std::string read_stdin() {
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// Stores standard input like a copied text with no rich forms.
int add_text(pelta::app::AppContext& ctx, const std::optional<std::string>& source) {
  const std::string input = read_stdin();
  const auto prepared = pelta::rich::prepare_text(utf16_from_utf8(input));
  switch (prepared.kind) {
    case pelta::rich::PreparedText::Kind::kBlank:
      std::cerr << "Nothing was stored: the text is empty or only white space.\n";
      return 1;
    case pelta::rich::PreparedText::Kind::kTooLarge:
      std::cerr << "Nothing was stored: the text has " << prepared.units
                << " UTF-16 units; the most a history item holds is " << pelta::rich::kMaxTextUnits
                << ".\n";
      return 1;
    case pelta::rich::PreparedText::Kind::kText:
      break;
  }
  auto stored = pelta::capture::capture_text(ctx, prepared.text, {}, source);
  if (!stored.ok()) {
    std::cerr << stored.message() << "\n";
    return 1;
  }
  return 0;
}

// One check and, when a release is offered, its download, verification and
// installation into the installation this program runs from.
int update(pelta::app::AppContext& ctx) {
  auto& updates = pelta::updates::updates_of(ctx);
  if (!updates.supported()) {
    std::cerr << "This copy of Pelta can't update itself: it isn't an installation made with "
                 "cmake --install in a folder you can write.\n";
    return 1;
  }
  std::cout << "Checking for updates\u2026" << std::endl;
  pelta::updates::check_for_updates_now(ctx);
  const auto status = pelta::updates::update_status_snapshot(updates);
  if (status.error) {
    std::cerr << *status.error << "\n";
    return 1;
  }
  if (!status.available) {
    std::cout << "Pelta " << pelta::kVersion << " is up to date.\n";
    return 0;
  }
  std::cout << "Installing version " << status.available->version << "\u2026" << std::endl;
  std::uint64_t next_report = 0;
  auto installed = pelta::updates::install_update(
      ctx, [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
        if (downloaded < next_report && downloaded != total) return;
        next_report = downloaded + kProgressStepBytes;
        std::cout << "downloaded " << downloaded;
        if (total) std::cout << " of " << *total;
        std::cout << " bytes" << std::endl;
      });
  if (!installed.ok()) {
    std::cerr << installed.message() << "\n";
    return 1;
  }
  std::cout << "Installed version " << status.available->version << ".\n";
  return 0;
}

int usage_error(std::string_view message) {
  std::cerr << "pelta-cli: " << message << "\n" << kUsage;
  return kUsageExitStatus;
}

struct CommandLine {
  std::optional<std::filesystem::path> data_dir;
  std::vector<std::string> rest;
};

std::optional<CommandLine> parse_command_line(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--data-dir" && line.rest.empty()) {
      if (++i == argc) return std::nullopt;
      line.data_dir = argv[i];
    } else {
      line.rest.emplace_back(arg);
    }
  }
  if (line.rest.empty()) return std::nullopt;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  pelta::app::disable_core_dumps(pelta::app::CoreDumps::kNoCoreFileNotDumpable);
  auto line = parse_command_line(argc, argv);
  if (!line) return usage_error("missing command");
  const std::string verb = line->rest[0];

  if (verb == "--help" || verb == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (verb == "--version") {
    std::cout << "pelta-cli " << pelta::kVersion << "\n";
    return 0;
  }
  if (verb == "forget-me") {
    // Its paths come from the environment only: a --data-dir folder is
    // the caller's to delete.
    if (line->data_dir) return usage_error("forget-me takes no --data-dir");
    const bool yes = line->rest.size() == 2 && line->rest[1] == "--yes";
    if (line->rest.size() != 1 && !yes) return usage_error("forget-me [--yes]");
    return pelta::cli::forget_me(yes);
  }
  if (verb.starts_with("-")) {
    return usage_error("unknown option \u201c" + verb + "\u201d");
  }
  if (verb == "call") {
    if (line->rest.size() < 2 || line->rest.size() > 3)
      return usage_error("call COMMAND [JSON-ARGS | -]");
    if (!kCliCommands.contains(line->rest[1])) {
      return usage_error("\u201c" + line->rest[1] + "\u201d is not a command pelta-cli runs");
    }
  } else if (verb == "add-text") {
    const bool with_source = line->rest.size() == 3 && line->rest[1] == "--source";
    if (line->rest.size() != 1 && !with_source) return usage_error("add-text [--source PATH]");
  } else if (verb == "update") {
    if (line->rest.size() != 1) return usage_error("update takes no arguments");
  } else {
    return usage_error("unknown verb \u201c" + verb + "\u201d");
  }

  pelta::platform::SystemClock clock;
  const auto update_settings = pelta::updates::build_update_settings();
  pelta::platform::CurlHttp http(
      update_settings.ca_bundle.empty()
          ? std::nullopt
          : std::optional<std::filesystem::path>(update_settings.ca_bundle));
  pelta::platform::HeadlessPlatform headless(clock, http);
  pelta::platform::Platform& cli_platform = headless.platform;
  // pelta-cli only installs: the program it updates is started by the user.
  auto updates = pelta::updates::make_program_updates(cli_platform, update_settings,
                                                      pelta::updates::running_executable(),
                                                      [](const std::filesystem::path&) {});
  pelta::app::StartupOptions options;
  options.data_dir = line->data_dir;
  options.desktop = false;
  options.retention_thread = false;
  options.updates = updates.get();
  options.update_thread = false;
  auto started = pelta::app::run_startup(cli_platform, options);
  if (!started.app) {
    // A message box of the start-up already went to standard error.
    if (!started.error.empty()) std::cerr << "pelta-cli: " << started.error << "\n";
    return started.exit_status;
  }
  auto& ctx = *started.app->context;

  if (verb == "add-text") {
    std::optional<std::string> source;
    if (line->rest.size() == 3) source = line->rest[2];
    return add_text(ctx, source);
  }
  if (verb == "update") return update(ctx);

  asio::thread_pool pool(1);
  pelta::commands::Dispatcher dispatcher(ctx, pool);
  pelta::commands::add_all_commands(dispatcher);
  std::string args = line->rest.size() == 3 ? line->rest[2] : "";
  // "-": arguments longer than a command line allows come on stdin.
  if (args == "-") args = read_stdin();
  auto result = dispatcher.call(line->rest[1], args);
  if (!result.ok()) {
    std::cerr << result.message() << "\n";
    return 1;
  }
  std::cout << result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << "\n";
  return 0;
}
