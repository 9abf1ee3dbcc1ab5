// FakeDesktopPortal: org.freedesktop.portal.Desktop on a test's private
// bus, served from a thread of its own, standing in for the dialogs a
// person would answer. Each case scripts the answers (consent given,
// refused, cancelled, none) and reads back what the client asked: the
// restore tokens it sent, the keycodes it typed, the sessions it closed,
// the shortcuts it bound. Activated/Deactivated are emitted on request, and
// a session can be ended from the desktop's side (with or without Closed).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelta::platform::portal::testing {

class FakeDesktopPortal {
 public:
  // How a request that asks the user is answered.
  enum class Answer { kGrant, kRefuse, kCancel, kNoAnswer };

  struct Script {
    bool remote_desktop = true;     // the RemoteDesktop interface is there
    bool global_shortcuts = true;   // the GlobalShortcuts interface is there
    bool registry = true;           // the host Registry interface is there
    Answer start = Answer::kGrant;  // RemoteDesktop.Start
    Answer bind = Answer::kGrant;   // GlobalShortcuts.BindShortcuts
    bool issue_tokens = true;       // Start returns "token-N" (N counts Starts)
    // The desktop ends a session (without Closed) at its key after this
    // many; 0: never.
    int keys_per_session = 0;
    std::string trigger_description = "Press Ctrl+Shift+V";
    // Every method call is answered AccessDenied, as the real portal does
    // to a caller it cannot identify; the properties are still served.
    bool deny_caller = false;
  };

  struct Key {
    std::uint32_t code = 0;
    bool pressed = false;
    bool operator==(const Key&) const = default;
  };

  // What the client asked, in order.
  struct Record {
    std::vector<std::string> calls;  // "RemoteDesktop.Start", "Registry.Register", …
    std::vector<std::string> sessions_created;
    std::vector<std::string> sessions_closed;
    std::vector<std::uint32_t> device_types;      // per SelectDevices
    std::vector<std::uint32_t> persist_modes;     // per SelectDevices
    std::vector<std::string> restore_tokens;      // per SelectDevices, "" when none was sent
    std::vector<Key> keys;                        // keycodes typed (in started sessions only)
    std::vector<std::string> preferred_triggers;  // per BindShortcuts
    std::vector<std::string> registered_apps;
  };

  FakeDesktopPortal(const std::string& bus_address, Script script);
  ~FakeDesktopPortal();
  FakeDesktopPortal(const FakeDesktopPortal&) = delete;
  FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

  // True once the portal owns its name on the bus.
  bool ok() const { return ok_; }
  void set_script(const Script& script);
  Record record();

  // The session of the latest successful BindShortcuts ("" when none).
  std::string bound_session();
  // Emits Activated (or Deactivated) of `shortcut` in `session` with the
  // activation token `token` ("" sends none).
  void emit_activated(const std::string& session, const std::string& shortcut,
                      const std::string& token);
  void emit_deactivated(const std::string& session, const std::string& shortcut);
  void emit_shortcuts_changed(const std::string& session, const std::string& trigger);
  // Ends `session` as the desktop would (the user revoked it): it takes no
  // more keys and its Close fails. With `signal`, the Session's Closed
  // signal tells the client; without, it finds out from a refused key.
  void end_session(const std::string& session, bool signal);

 private:
  struct Impl;
  static void on_call(GDBusConnection*, const gchar* sender, const gchar* path,
                      const gchar* interface, const gchar* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                   const gchar* interface, const gchar* property, GError**,
                                   gpointer self);
  void serve();
  void handle(const std::string& sender, const std::string& path, const std::string& interface,
              const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer(GDBusMethodInvocation* invocation, const std::string& sender, GVariant* options,
              Answer how, GVariant* results);
  std::string object_path(const char* kind, const std::string& sender, const std::string& token);
  void emit(const char* signal, GVariant* parameters);

  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  bool ok_ = false;

  std::mutex mutex_;
  Script script_;
  Record record_;
  int starts_ = 0;
  std::vector<std::string> started_sessions_;
  std::vector<std::string> ended_sessions_;  // ended by the desktop
  std::map<std::string, int> keys_typed_;    // per session
  std::string bound_session_;
  std::vector<guint> objects_;
};

}  // namespace pelta::platform::portal::testing
