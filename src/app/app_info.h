// The "app_info" command: version, data folder, whether the in-app updater
// applies, and the desktop session with what works in it.
//
// Threading: callable from any thread; reads only fixed data.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "state/context.h"

namespace pelta::app {

struct AppInfo {
  std::string version;
  std::string data_dir;  // folder of the database; "" when not showable as text
  // True exactly when this program runs an updater: an updatable installation
  // (not packaged) of a build with an update endpoint and key.
  bool updates_supported = false;
  std::string platform;  // the operating system's name ("Linux")
  std::string desktop;   // the session ("X11", "sway", "KDE Plasma", "GNOME", …)
  // What works in this session, in order: "Capture", "Paste keys",
  // "Hotkey", "Source apps" with "yes", "no" or how ("set in sway", …).
  std::vector<platform::Capability> capabilities;
  // Whether the desktop lets this program type the paste keys, where that
  // takes the user's consent ("notAsked", "allowed", "refused"); nothing
  // where it does not.
  std::optional<std::string> paste_keys;
  bool operator==(const AppInfo&) const = default;
};

// JSON form: {"version", "dataDir", "updatesSupported", "platform",
// "desktop", "capabilities": [{"label", "value"}, …], "pasteKeys": string
// or null}, for either JSON type (the command answers are ordered_json).
template <typename BasicJson>
void to_json(BasicJson& out, const AppInfo& info) {
  BasicJson capabilities = BasicJson::array();
  for (const platform::Capability& c : info.capabilities) {
    capabilities.push_back(BasicJson{{"label", c.label}, {"value", c.value}});
  }
  out =
      BasicJson{{"version", info.version},
                {"dataDir", info.data_dir},
                {"updatesSupported", info.updates_supported},
                {"platform", info.platform},
                {"desktop", info.desktop},
                {"capabilities", std::move(capabilities)},
                {"pasteKeys", info.paste_keys ? BasicJson(*info.paste_keys) : BasicJson(nullptr)}};
}

// Never fails. A sandboxed install already sees its data folder at the path
// the user finds it under, so the folder is reported as it stands.
Result<AppInfo> app_info(AppContext& ctx);

inline constexpr const char* kNoPasteKeysConsentError =
    "Paste keys need no permission on this desktop.";

// The "ask_paste_keys" command: forgets the desktop's stored consent to
// paste keys and asks the user at once (blocks until they answer). Returns
// the state after their answer, as app_info names it.
Result<std::string> ask_paste_keys_again(AppContext& ctx);

}  // namespace pelta::app
