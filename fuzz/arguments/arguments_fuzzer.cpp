// libFuzzer target: the command argument decoder on arbitrary text, then,
// for update_settings, the settings reader and the normaliser: a saved
// record must read back as itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "db/settings.h"

namespace {

using pelta::commands::ArgKind;
using pelta::commands::ArgSpec;

const std::vector<ArgSpec> kUpdateSettings = {{"settings", ArgKind::kObject}};
const std::vector<ArgSpec> kSearch = {
    {"query", ArgKind::kText},
    {"filter", ArgKind::kChoice, {"all", "favorites", "snippets", "images"}},
    {"offset", ArgKind::kUnsigned32},
    {"limit", ArgKind::kUnsigned32}};
const std::vector<ArgSpec> kPaste = {{"kind", ArgKind::kChoice, {"entry", "snippet"}},
                                     {"id", ArgKind::kInteger64},
                                     {"transform", ArgKind::kOptionalChoice, {"plain", "upper"}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const auto* specs : {&kSearch, &kPaste}) {
    auto args = commands::decode_args("fuzz", text, *specs);
    if (args.ok() && specs == &kSearch) (void)args->text("query");
  }

  auto args = commands::decode_args("update_settings", text, kUpdateSettings);
  if (!args.ok()) {
    if (args.message().empty()) std::abort();
    return 0;
  }
  auto read = db::settings_from_json(args->object("settings"));
  if (!read.ok()) return 0;
  const db::Settings normal = db::normalize_settings(*read);
  if (db::normalize_settings(normal) != normal) std::abort();
  auto again = db::parse_settings_json(db::settings_to_json(normal));
  if (!again.ok() || db::normalize_settings(*again) != normal) std::abort();
  return 0;
}
