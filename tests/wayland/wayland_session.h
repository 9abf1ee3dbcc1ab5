// Shared set-up of the Wayland backend tests: one compositor per test
// process (headless sway, or KWin for the KDE tests), the backend on it,
// and the test clipboard source (another application copying chosen MIME
// types).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kde/kglobalaccel_hotkeys.h"
#include "platform/session/port_plan.h"
#include "platform/session/session_ports.h"
#include "platform/session/session_probe.h"
#include "platform/wayland/selection_watch.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/wayland_listener_host.h"
#include "support/kwin_session.h"
#include "support/other_app.h"
#include "support/sway_session.h"

namespace pelta::testing {

// Generous: a loaded 2-core machine under a sanitizer.
inline constexpr std::chrono::seconds kWaylandTimeout{20};

// The process's sway, started on first use and kept until exit.
inline SwaySession& sway_session() {
  static SwaySession session;
  return session;
}

// Polls `done` until it holds or kWaylandTimeout passes.
template <typename Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + kWaylandTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The key events of a chord: each key pressed in order, released in reverse.
inline std::vector<platform::KeyEvent> chord(std::initializer_list<platform::VirtualKey> keys) {
  std::vector<platform::KeyEvent> out;
  for (platform::VirtualKey k : keys) out.push_back({k, false});
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) out.push_back({*it, true});
  return out;
}

// The process's KWin, started on first use and kept until exit. Tests
// that need it skip with its error when it does not start here.
inline KwinSession& kwin_session() {
  static KwinSession session;
  return session;
}

// Skips the test, printing why, when KWin does not start here.
#define REQUIRE_KWIN()                        \
  if (!::pelta::testing::kwin_session().ok()) \
  GTEST_SKIP() << "KWin did not start here: " << ::pelta::testing::kwin_session().error()

// The compositor a test program runs on: KWin when built with
// PELTA_TEST_ON_KWIN, else sway. KWin may refuse to start in a container:
// its tests then skip, printing why; sway must start.
#ifdef PELTA_TEST_ON_KWIN
inline constexpr bool kCompositorOptional = true;
inline constexpr const char* kCompositorName = "KWin";
inline KwinSession& test_compositor() { return kwin_session(); }
#else
inline constexpr bool kCompositorOptional = false;
inline constexpr const char* kCompositorName = "Wayland";
inline SwaySession& test_compositor() { return sway_session(); }
#endif

// The ports the program would assemble on the test's compositor (its
// session's environment), without asking the portals, which the tests'
// compositors do not run; without `post_to_ui` hotkey presses are handled
// on the thread that receives them.
inline Result<std::unique_ptr<platform::session::SessionPorts>> AssembleWayland(
    std::string program = "/usr/bin/pelta", platform::session::PostToUi post_to_ui = nullptr) {
  platform::session::SessionFacts facts = platform::session::ProbeDisplay(std::move(program));
  facts.forced_backend = "wayland";
  // Of the desktop's services only KWin's shortcuts, on the test session's
  // own bus: never the portals or GNOME's settings of the machine the
  // tests run on (a developer's XDG_CURRENT_DESKTOP may well say GNOME).
  facts.kde_shortcuts = facts.sway_socket.empty() && platform::kde::KGlobalAccelHotkeys::Offered();
  return platform::session::AssemblePorts(facts, platform::session::PlanPorts(facts),
                                          {.post_to_ui = std::move(post_to_ui)});
}

// The line `label` of the session's "This desktop" ("" when absent).
inline std::string capability(const platform::SessionInfo& session, const std::string& label) {
  for (const auto& c : session.capabilities) {
    if (c.label == label) return c.value;
  }
  return "";
}

// The ports on the session's compositor, with helpers to act as another
// application.
class WaylandRig {
 public:
  explicit WaylandRig(std::string program = "/usr/bin/pelta",
                      std::function<void(std::function<void()>)> post_to_ui = nullptr) {
    auto ports = AssembleWayland(std::move(program), std::move(post_to_ui));
    if (ports.ok()) {
      ports_ = std::move(*ports);
    } else {
      error_ = ports.message();
    }
  }
  // `post_to_ui` takes the hotkey presses to a UI thread.
  explicit WaylandRig(std::function<void(std::function<void()>)> post_to_ui)
      : WaylandRig("/usr/bin/pelta", std::move(post_to_ui)) {}
  bool ok() const { return ports_ != nullptr; }
  const std::string& error() const { return error_; }
  platform::session::SessionPorts& ports() { return *ports_; }
  // The part of concrete type T behind a port (its test hooks).
  template <class T>
  T& part() {
    return *ports_->part<T>();
  }
  platform::wayland::SelectionWatch& selection() {
    return part<platform::wayland::SelectionWatch>();
  }
  platform::wayland::WaylandClipboard& clipboard_part() {
    return part<platform::wayland::WaylandClipboard>();
  }
  platform::wayland::WaylandListenerHost& listener_part() {
    return part<platform::wayland::WaylandListenerHost>();
  }

  // Starts a clipboard source with `args` ("[--hold] MIME::VALUE …") and
  // waits until the backend has seen its offer. False on timeout.
  bool Copy(std::vector<std::string> args) {
    std::set<std::string> types;
    for (const std::string& arg : args) {
      if (auto sep = arg.find("::"); sep != std::string::npos) types.insert(arg.substr(0, sep));
    }
    auto& selection = this->selection();
    auto seen = selection.state().sequence;
    args.insert(args.begin(), PELTA_CLIPBOARD_SOURCE);
    ChildProcess next(args);
    const auto deadline = std::chrono::steady_clock::now() + kWaylandTimeout;
    bool arrived = false;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto state = selection.state();
      if (state.has_contents && state.own_window == platform::kNoWindow &&
          state.mime_types == types && state.sequence != seen) {
        arrived = true;
        break;
      }
      seen = state.sequence;
      selection.wait_for_change_after(seen, std::chrono::milliseconds(200));
    }
    source_ = std::move(next);  // the replaced source exits by itself
    return arrived;
  }
  // Writes `bytes` to a temporary file and returns "MIME::@file".
  std::string FileArg(const std::string& mime, const std::vector<std::uint8_t>& bytes) {
    return files_.Arg(mime, bytes);
  }
  // Puts ASCII `text` on the clipboard as this program's own copy.
  bool WriteText(const std::string& text) {
    platform::Clipboard& clipboard = ports_->clipboard();
    constexpr platform::WindowId kSessionWindow = 0x5E00;
    if (!clipboard.open(kSessionWindow)) return false;
    std::vector<std::uint8_t> utf16;
    for (char c : text) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
    utf16.insert(utf16.end(), {0, 0});
    const bool written =
        clipboard.empty().ok() && clipboard.set_data(platform::kFormatUnicodeText, utf16).ok();
    clipboard.close();
    return written;
  }
  ChildProcess& source() { return source_; }
  ChildProcess& owner() { return source_; }  // the other application, as in X11Rig
  const TempDir& dir() const { return files_.dir(); }

 private:
  std::unique_ptr<platform::session::SessionPorts> ports_;
  std::string error_;
  ChildProcess source_;
  ValueFiles files_{"::"};
};

}  // namespace pelta::testing
