// Whether the web views' content processes run inside WebKit's bubblewrap
// sandbox, decided once before the first web process starts: a quick probe
// of bubblewrap, the environment switch that allows running without it, and
// WebKit's own variable that turns the sandbox off behind the program's back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelta::platform::gtk {

// Set to "off" to run the web processes without the sandbox (with the
// formatted-text preview) where bubblewrap cannot start.
inline constexpr const char* kWebSandboxSwitch = "PELTA_WEB_SANDBOX";
inline constexpr std::string_view kWebSandboxSwitchOff = "off";
// WebKit starts its web processes without the sandbox when this is set to
// anything but "0" (an empty value included), whatever the context asks.
inline constexpr const char* kWebKitSandboxOffVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// What the shell does with its web context.
struct WebSandboxPlan {
  bool sandbox = true;       // webkit_web_context_set_sandbox_enabled
  bool html_preview = true;  // copied web pages may be rendered by WebKit
  std::string log_line;      // said once when the plan is made; empty: nothing to say
  bool operator==(const WebSandboxPlan&) const = default;
};

// True iff WebKit reads `value` of kWebKitSandboxOffVariable (null when
// unset) as turning its sandbox off.
bool webkit_sandbox_turned_off(const char* value);

// The plan for the switch's value and that of kWebKitSandboxOffVariable
// (each null when unset) and a probe that says whether the sandbox can
// start. The switch "off" turns the sandbox off and skips the probe. WebKit's
// variable, or a failed probe, leaves it off too but also turns off the
// preview of copied web pages, which then reach no unsandboxed decoder.
WebSandboxPlan plan_web_sandbox(const char* switch_value, const char* webkit_off_value,
                                const std::function<Status()>& probe);

// Starts bubblewrap with the namespaces WebKit asks for and a trivial
// command, and says why it failed when it did. Blocks for the few
// milliseconds the sandbox takes to start.
Status probe_bubblewrap();

}  // namespace pelta::platform::gtk
