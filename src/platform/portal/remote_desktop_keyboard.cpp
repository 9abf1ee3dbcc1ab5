// PortalKeyboard over org.freedesktop.portal.RemoteDesktop: one session
// per batch, opened with the stored restore token and closed after the
// keys, so the desktop's "remote control" indicator only flashes.
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "base/log.h"
#include "platform/linux/evdev_codes.h"
#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_ports.h"
#include "platform/portal/restore_token.h"

namespace pelta::platform::portal {
namespace {

constexpr char kRemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";
// Device type bits of SelectDevices and Start.
constexpr std::uint32_t kDeviceKeyboard = 1;
// Keep the permission until the user revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// NotifyKeyboardKeycode's key states.
constexpr std::uint32_t kKeyReleased = 0;
constexpr std::uint32_t kKeyPressed = 1;

GVariant* options_with(const std::string& handle_token,
                       const std::function<void(GVariantBuilder*)>& more = nullptr) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token",
                        g_variant_new_string(handle_token.c_str()));
  if (more) more(&options);
  return g_variant_builder_end(&options);
}

// A started session; closed when it goes.
class Session {
 public:
  Session(GDBusConnection* bus, std::string handle) : bus_(bus), handle_(std::move(handle)) {}
  ~Session() { close_session(bus_, handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const std::string& handle() const { return handle_; }

 private:
  GDBusConnection* bus_;
  std::string handle_;
};

class RemoteDesktopKeyboard final : public PortalKeyboard {
 public:
  RemoteDesktopKeyboard(ConnectionPtr bus, const PortalOptions& options)
      : bus_(std::move(bus)), options_(options), token_file_(options.state_dir) {
    if (token_file_.load()) consent_ = PasteConsent::kAllowed;
  }

  bool is_key_held(VirtualKey) override { return false; }

  std::size_t send_batch(std::span<const KeyEvent> events) override {
    // Each batch has its own session, whose keys the desktop releases when
    // it closes: no key of ours is down now, so releases alone need no
    // session (opening one would ask a user who just declined again).
    if (std::all_of(events.begin(), events.end(), [](const KeyEvent& e) { return e.up; })) {
      return events.size();
    }
    std::vector<std::uint32_t> codes;
    for (const KeyEvent& e : events) {
      // The unassigned key (sent only to release held modifiers) has no
      // code here; a batch goes out whole or not at all.
      std::optional<std::uint32_t> code = evdev_code_of(e.key);
      if (!code) return 0;
      codes.push_back(*code);
    }
    std::lock_guard lock(mutex_);
    auto session = start_session();
    if (!session.ok()) {
      log_line("paste keys through the desktop portal: " + session.message());
      return 0;
    }
    std::size_t sent = 0;
    std::vector<std::uint32_t> held;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!notify_key((*session)->handle(), codes[i], events[i].up)) break;
      ++sent;
      if (events[i].up) {
        std::erase(held, codes[i]);
      } else {
        held.push_back(codes[i]);
      }
    }
    // A batch cut short leaves no key pressed.
    if (sent < events.size()) {
      for (auto it = held.rbegin(); it != held.rend(); ++it) {
        (void)notify_key((*session)->handle(), *it, true);
      }
    }
    return sent;
  }

  std::string refusal_reason() override {
    std::lock_guard lock(mutex_);
    return consent_ == PasteConsent::kAllowed
               ? "The desktop did not take the paste keys."
               : "Paste keys aren't allowed on this desktop (Settings, This desktop: Ask again).";
  }

  PasteConsent consent() override {
    std::lock_guard lock(mutex_);
    return consent_;
  }

  PasteConsent ask_again() override {
    std::lock_guard lock(mutex_);
    token_file_.clear();
    consent_ = PasteConsent::kNotAsked;
    auto session = start_session();
    if (!session.ok()) log_line("asking for paste keys: " + session.message());
    return consent_;
  }

 private:
  // CreateSession, SelectDevices (keyboard, with the restore token) and
  // Start, which asks the user unless the token still holds. Keeps the
  // token Start returns (tokens are single-use) and the user's answer.
  // REQUIRES: mutex_ held.
  Result<std::unique_ptr<Session>> start_session() {
    GDBusConnection* bus = bus_.get();
    const std::string session_token = new_token();
    auto created = call_request(
        bus, kRemoteDesktopInterface, "CreateSession",
        [&](const std::string& handle_token) {
          return g_variant_new("(@a{sv})", options_with(handle_token, [&](GVariantBuilder* b) {
                                 g_variant_builder_add(b, "{sv}", "session_handle_token",
                                                       g_variant_new_string(session_token.c_str()));
                               }));
        },
        options_.answer_deadline);
    if (!created.ok()) return created.error();
    const std::string handle = lookup_string(created->results.get(), "session_handle");
    if (created->code != kResponseSuccess || handle.empty()) {
      return MakeError("the desktop portal did not create a session");
    }
    auto session = std::make_unique<Session>(bus, handle);

    const std::optional<std::string> restore_token = token_file_.load();
    auto selected = call_request(
        bus, kRemoteDesktopInterface, "SelectDevices",
        [&](const std::string& handle_token) {
          return g_variant_new(
              "(o@a{sv})", handle.c_str(), options_with(handle_token, [&](GVariantBuilder* b) {
                g_variant_builder_add(b, "{sv}", "types", g_variant_new_uint32(kDeviceKeyboard));
                g_variant_builder_add(b, "{sv}", "persist_mode",
                                      g_variant_new_uint32(kPersistUntilRevoked));
                if (restore_token) {
                  g_variant_builder_add(b, "{sv}", "restore_token",
                                        g_variant_new_string(restore_token->c_str()));
                }
              }));
        },
        options_.answer_deadline);
    if (!selected.ok()) return selected.error();
    if (selected->code != kResponseSuccess) {
      return MakeError("the desktop portal refused a keyboard");
    }

    auto started = call_request(
        bus, kRemoteDesktopInterface, "Start",
        [&](const std::string& handle_token) {
          return g_variant_new("(os@a{sv})", handle.c_str(), "", options_with(handle_token));
        },
        options_.consent_deadline);
    if (!started.ok()) return started.error();
    std::uint32_t devices = 0;
    g_variant_lookup(started->results.get(), "devices", "u", &devices);
    if (started->code != kResponseSuccess || (devices & kDeviceKeyboard) == 0) {
      // The old token was used up or is not honoured any more.
      token_file_.clear();
      consent_ = PasteConsent::kRefused;
      return MakeError(started->code == kResponseCancelled
                           ? "the user declined paste keys in the desktop's dialog"
                           : "the desktop did not allow paste keys");
    }
    consent_ = PasteConsent::kAllowed;
    const std::string next_token = lookup_string(started->results.get(), "restore_token");
    if (next_token.empty()) {
      token_file_.clear();
    } else if (Status stored = token_file_.store(next_token); !stored.ok()) {
      log_line("paste keys: " + stored.message());
    }
    return session;
  }

  bool notify_key(const std::string& session, std::uint32_t code, bool up) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    auto done =
        call_portal(bus_.get(), kRemoteDesktopInterface, "NotifyKeyboardKeycode",
                    g_variant_new("(oa{sv}iu)", session.c_str(), &options,
                                  static_cast<gint32>(code), up ? kKeyReleased : kKeyPressed),
                    nullptr);
    if (!done.ok()) log_line("paste keys: " + done.message());
    return done.ok();
  }

  std::mutex mutex_;
  ConnectionPtr bus_;
  const PortalOptions options_;
  const RestoreTokenFile token_file_;
  PasteConsent consent_ = PasteConsent::kNotAsked;
};

}  // namespace

Result<std::unique_ptr<PortalKeyboard>> CreateRemoteDesktopKeyboard(const PortalOptions& options) {
  auto bus = connect_bus(options.bus_address);
  if (!bus.ok()) return bus.error();
  return std::unique_ptr<PortalKeyboard>(
      std::make_unique<RemoteDesktopKeyboard>(std::move(*bus), options));
}

}  // namespace pelta::platform::portal
