// The web sandbox decision and the bubblewrap probe.
#include "platform/gtk/web_sandbox.h"

#include <glib.h>

#include <array>

#include "platform/gtk/glib_ptr.h"

namespace pelta::platform::gtk {
namespace {

// Where WebKit looks for its helpers (fixed when Debian built it).
constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";
constexpr const char* kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";
// The probe's whole run, bounded by the sandbox's own start-up.
constexpr const char* kTrivialCommand = "/bin/true";

std::string trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

bool webkit_sandbox_turned_off(const char* value) {
  return value != nullptr && std::string_view(value) != "0";
}

WebSandboxPlan plan_web_sandbox(const char* switch_value, const char* webkit_off_value,
                                const std::function<Status()>& probe) {
  const std::string switch_off =
      std::string(kWebSandboxSwitch) + "=" + std::string(kWebSandboxSwitchOff);
  if (switch_value != nullptr && std::string_view(switch_value) == kWebSandboxSwitchOff) {
    return {false, true, "web sandbox: off (" + switch_off + ")"};
  }
  const std::string previews_off =
      "; formatted previews are off. Set " + switch_off + " to show them without the sandbox";
  // WebKit would ignore the context's request for the sandbox: the plan
  // says what will run, not what was asked for.
  if (webkit_sandbox_turned_off(webkit_off_value)) {
    return {false, false,
            std::string("web sandbox: off (") + kWebKitSandboxOffVariable + "=" + webkit_off_value +
                ")" + previews_off};
  }
  const Status probed = probe();
  if (probed.ok()) return {true, true, "web sandbox: on"};
  return {false, false, "web sandbox: cannot start (" + probed.message() + ")" + previews_off};
}

Status probe_bubblewrap() {
  for (const char* helper : {kBubblewrapPath, kDbusProxyPath}) {
    if (!g_file_test(helper, G_FILE_TEST_IS_EXECUTABLE)) {
      return MakeError(std::string(helper) + " is missing");
    }
  }
  // The namespaces of a web process: user (where allowed), pid, network,
  // ipc, uts and cgroup.
  std::array<const char*, 10> argv = {
      kBubblewrapPath, "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
      "--proc",        "/proc",         kTrivialCommand,     nullptr};
  GCharPtr err_text;
  gint wait_status = 0;
  GErrorPtr error;
  gchar* err_raw = nullptr;
  const gboolean spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
                   nullptr, nullptr, nullptr, &err_raw, &wait_status, OutError(error));
  err_text.reset(err_raw);
  if (!spawned) return MakeError(std::string("bwrap: ") + ErrorText(error));
  GErrorPtr exit_error;
  if (!g_spawn_check_wait_status(wait_status, OutError(exit_error))) {
    const std::string said = trimmed(err_text.get());
    return MakeError("bwrap: " + (said.empty() ? std::string(ErrorText(exit_error)) : said));
  }
  return {};
}

}  // namespace pelta::platform::gtk
