// The forget-me verb of pelta-cli: the user's answer and the report.
#include "cli/forget_me_command.h"

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <string>

#include "app/forget_me.h"
#include "cli/desktop_traces.h"

namespace pelta::cli {
namespace {

// Collects the candidate traces, both the user's own and the desktop's, and narrows them to those
// that exist. With none left it stops there with success. Otherwise it needs consent, from the
// flag or a typed answer, before the removal, then prints one line per outcome. Messages about
// errors go to standard error, the rest to standard output.
constexpr int kDoneStatus = 0;
constexpr int kRefusedStatus = 1;
constexpr int kUsageStatus = 2;

// True when the user answers "y" or "yes" (any case).
bool ask_yes() {
  std::cout << "Remove them? [y/N] " << std::flush;
  std::string answer;
  // End of input counts as a no, just as an empty line does.
  if (!std::getline(std::cin, answer)) return false;
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

}  // namespace

int forget_me(bool confirmed) {
  auto traces = app::user_traces(desktop_traces());
  if (!traces.ok()) {
    std::cerr << "pelta-cli: " << traces.message() << "\n";
    return kRefusedStatus;
  }
  const auto found = app::existing_traces(*traces);
  if (found.empty()) {
    std::cout << "Nothing of Pelta is kept for this user.\n";
    return kDoneStatus;
  }
  if (!confirmed) {
    // Tested before the list is printed, so a piped answer is not read.
    if (::isatty(STDIN_FILENO) == 0) {
      std::cerr << "pelta-cli: forget-me asks before it removes anything; run it on a terminal, "
                   "or add --yes\n";
      return kUsageStatus;
    }
    std::cout << "This removes your clipboard history, snippets and settings for good:\n";
    for (const auto& trace : found) std::cout << "  " << trace << "\n";
    if (!ask_yes()) {
      std::cout << "Nothing was removed.\n";
      return kRefusedStatus;
    }
  }
  // Takes the full candidate list; `found` serves only the empty test and the listing.
  auto removed = app::forget_user(*traces);
  if (!removed.ok()) {
    std::cerr << "pelta-cli: " << removed.message() << "\n";
    return kRefusedStatus;
  }
  for (const auto& trace : removed->removed) std::cout << "removed " << trace << "\n";
  for (const auto& failure : removed->failures) std::cerr << "pelta-cli: " << failure << "\n";
  // One failure is enough for status 1, even when other traces were removed.
  return removed->failures.empty() ? kDoneStatus : kRefusedStatus;
}

}  // namespace pelta::cli
