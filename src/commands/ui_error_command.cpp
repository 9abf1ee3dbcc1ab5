// The front end's fault report: the message is cut to kMaxUiErrorBytes and its
// control characters become spaces, so one report is one line of the log and
// cannot pass for other lines.
#include "commands/ui_error_command.h"

#include <string>
#include <string_view>

#include "base/log.h"

namespace pelta::commands {
namespace {

// REQUIRES: `message` is valid UTF-8 (the JSON decoder has checked it).
std::string one_log_line(std::string_view message) {
  bool cut = false;
  if (message.size() > kMaxUiErrorBytes) {
    std::size_t end = kMaxUiErrorBytes;
    // Back to the first byte of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message = message.substr(0, end);
    cut = true;
  }
  std::string line(message);
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  if (cut) line += "\u2026";
  return line;
}

}  // namespace

void add_ui_error_command(Dispatcher& dispatcher) {
  dispatcher.add({"log_ui_error",
                  {{"view", ArgKind::kChoice, {"popup", "settings"}}, {"message", ArgKind::kText}},
                  [](app::AppContext&, const Args& args) -> Result<Json> {
                    log_line("front end: the " + args.text("view") +
                             " view failed: " + one_log_line(args.text("message")));
                    return Json(nullptr);
                  }});
}

}  // namespace pelta::commands
