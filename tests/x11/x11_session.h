// Shared set-up of the X11 backend tests: one Xvfb session per test
// process, the backend on it, and the test clipboard owner (another
// application copying chosen targets).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/session/port_plan.h"
#include "platform/session/session_ports.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_listener_host.h"
#include "support/other_app.h"
#include "support/xvfb_session.h"

namespace pelta::testing {

// The core's form of `text`: UTF-16LE units and a zero unit.
inline std::vector<std::uint8_t> core_text(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t u : text) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

// Generous: a loaded 2-core machine under a sanitizer.
inline constexpr std::chrono::seconds kX11Timeout{20};

// The process's X session, started on first use and kept until exit.
inline XvfbSession& x_session() {
  static XvfbSession session;
  return session;
}

// One run of tests/x11/clipboard_owner.
class OwnerProcess : public ChildProcess {
 public:
  OwnerProcess() = default;
  explicit OwnerProcess(std::vector<std::string> args) : ChildProcess(with_program(args)) {}

 private:
  static std::vector<std::string> with_program(std::vector<std::string> args) {
    args.insert(args.begin(), PELTA_CLIPBOARD_OWNER);
    return args;
  }
};

// The X11 ports as the program assembles them on `display`; without
// `post_to_ui` hotkey presses are handled on the thread that reads them.
inline Result<std::unique_ptr<platform::session::SessionPorts>> AssembleX11(
    const std::string& display, platform::session::PostToUi post_to_ui = nullptr) {
  platform::session::SessionFacts facts;
  facts.forced_backend = "x11";
  facts.x_display = display;
  return platform::session::AssemblePorts(facts, platform::session::PlanPorts(facts),
                                          {.post_to_ui = std::move(post_to_ui)});
}

// The ports on the session's display, with helpers to act as another
// application.
class X11Rig {
 public:
  // `post_to_ui` (may be empty) takes the hotkey presses to a UI thread.
  explicit X11Rig(std::function<void(std::function<void()>)> post_to_ui = nullptr) {
    auto ports = AssembleX11(x_session().display(), std::move(post_to_ui));
    if (ports.ok()) ports_ = std::move(*ports);
  }
  bool ok() const { return ports_ != nullptr; }
  platform::session::SessionPorts& ports() { return *ports_; }
  // The part of concrete type T behind a port (its test hooks).
  template <class T>
  T& part() {
    return *ports_->part<T>();
  }
  platform::x11::X11Clipboard& clipboard_part() { return part<platform::x11::X11Clipboard>(); }
  platform::x11::X11ListenerHost& listener_part() { return part<platform::x11::X11ListenerHost>(); }

  // Starts an owner with `args` and waits until the backend has seen the
  // change. False on timeout.
  bool Copy(std::vector<std::string> args) {
    auto& selection = part<platform::x11::X11Clipboard>().selection();
    owner_.stop();
    auto seen = selection.state().sequence;
    owner_ = OwnerProcess(std::move(args));
    // Changes by the previous owner's exit may come first: wait for the
    // one whose owner window belongs to the new process.
    const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto state = selection.state();
      if (state.owner != platform::kNoWindow &&
          ports_->desktop().window_facts(state.owner).pid ==
              static_cast<platform::ProcessId>(owner_.pid())) {
        return true;
      }
      seen = state.sequence;
      selection.wait_for_change_after(seen, std::chrono::milliseconds(200));
    }
    return false;
  }
  // Writes `bytes` to a temporary file and returns "TARGET=@file".
  std::string FileArg(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    return files_.Arg(target, bytes);
  }
  OwnerProcess& owner() { return owner_; }
  const TempDir& dir() const { return files_.dir(); }

 private:
  std::unique_ptr<platform::session::SessionPorts> ports_;
  OwnerProcess owner_;
  ValueFiles files_{"="};
};

}  // namespace pelta::testing
