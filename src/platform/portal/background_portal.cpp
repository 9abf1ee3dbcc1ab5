// RequestBackground through the desktop portal, a request answered through
// the shared portal client code (platform/portal/portal_bus).
#include "platform/portal/background_portal.h"

#include <gio/gio.h>

#include <string>

#include "platform/portal/portal_bus.h"

namespace pelta::platform::portal {
namespace {

using portal::kResponseCancelled;
using portal::kResponseSuccess;

// Makes one portal request and reduces its outcome to a Status. A failed connection or call passes
// its own error on, while an answer from the desktop is judged by its response code and then by
// the autostart state it reports. Success therefore means that the reported state matches the one
// asked for.
constexpr char kBackgroundInterface[] = "org.freedesktop.portal.Background";
constexpr char kReason[] = "Pelta starts at sign-in to keep recording what you copy.";

}  // namespace

Status RequestBackgroundAutostart(bool enable) {
  auto bus = portal::connect_bus("");
  if (!bus.ok()) return bus.error();
  // The lambda receives the handle token from call_request and must put it in the options, since
  // the portal builds the request's object path from it.
  auto answer = portal::call_request(
      bus->get(), kBackgroundInterface, "RequestBackground",
      [enable](const std::string& handle_token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(handle_token.c_str()));
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kReason));
        g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(enable));
        const char* const command[] = {"pelta", "--autostart", nullptr};
        // The length -1 tells GLib that the array ends at its null entry.
        g_variant_builder_add(&options, "{sv}", "commandline", g_variant_new_strv(command, -1));
        g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
        // Building the tuple consumes the options builder, so it needs no clearing. The empty
        // string names no parent window.
        return g_variant_new("(sa{sv})", "", &options);
      },
      kPortalAnswerWait);
  if (!answer.ok()) return answer.error();

  if (answer->code == kResponseCancelled) {
    return Error{
        "You have Pelta turned off for running in the background. "
        "Allow it in your desktop's settings for apps."};
  }
  // The lookup leaves this FALSE when the entry is missing or not a boolean. A success code
  // without it thus fails for enable = true and passes for enable = false.
  gboolean autostart = FALSE;
  if (answer->results) g_variant_lookup(answer->results.get(), "autostart", "b", &autostart);
  if (answer->code != kResponseSuccess || (autostart != FALSE) != enable) {
    return Error{enable ? "Your desktop didn't allow Pelta to start at sign-in."
                        : "Your desktop didn't stop Pelta from starting at sign-in."};
  }
  return {};
}

}  // namespace pelta::platform::portal
