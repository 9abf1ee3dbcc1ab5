// pelta-cli: runs the storage and settings commands, and stores text read
// from standard input as a copied item, on the same core as the app. There
// is no desktop here: windows, tray and hotkeys are in-memory stand-ins.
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

#include "app/startup.h"
#include "capture/capture_store.h"
#include "commands/registry.h"
#include "platform/fake/fake_platform.h"
#include "platform/system_clock.h"
#include "rich/text_prepare.h"
#include "rich/unicode_text.h"

namespace {

constexpr const char* kUsage =
    "usage: pelta-cli [--data-dir DIR] call COMMAND [JSON-ARGS | -]   (- : arguments on stdin)\n"
    "       pelta-cli [--data-dir DIR] add-text [--source PATH]   (text on stdin)\n";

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

int usage_error(std::string_view message) {
  std::cerr << "pelta-cli: " << message << "\n" << kUsage;
  return 2;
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
  auto line = parse_command_line(argc, argv);
  if (!line) return usage_error("missing command");
  const std::string verb = line->rest[0];

  if (verb == "call") {
    if (line->rest.size() < 2 || line->rest.size() > 3)
      return usage_error("call COMMAND [JSON-ARGS | -]");
    if (!kCliCommands.contains(line->rest[1])) {
      return usage_error("\u201c" + line->rest[1] + "\u201d is not a command pelta-cli runs");
    }
  } else if (verb == "add-text") {
    const bool with_source = line->rest.size() == 3 && line->rest[1] == "--source";
    if (line->rest.size() != 1 && !with_source) return usage_error("add-text [--source PATH]");
  } else {
    return usage_error("unknown verb \u201c" + verb + "\u201d");
  }

  auto fakes = pelta::platform::CreateFakePlatform();
  pelta::platform::SystemClock clock;
  pelta::platform::Platform platform = fakes->platform;
  pelta::platform::Platform cli_platform{clock,
                                         platform.clipboard,
                                         platform.listener_host,
                                         platform.desktop,
                                         platform.keyboard,
                                         platform.hotkeys,
                                         platform.tray,
                                         platform.autostart,
                                         platform.shell,
                                         platform.http};
  pelta::app::StartupOptions options;
  options.data_dir = line->data_dir;
  options.desktop = false;
  options.retention_thread = false;
  auto started = pelta::app::run_startup(cli_platform, options);
  if (!started.app) {
    for (const auto& [caption, text] : fakes->shell.error_boxes()) std::cerr << text << "\n";
    return started.exit_status;
  }
  auto& ctx = *started.app->context;

  if (verb == "add-text") {
    std::optional<std::string> source;
    if (line->rest.size() == 3) source = line->rest[2];
    return add_text(ctx, source);
  }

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
