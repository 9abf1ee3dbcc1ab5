// Shared set-up of the Wayland backend tests: one headless sway per test
// process, the backend on it, and the test clipboard source (another
// application copying chosen MIME types).
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_parts.h"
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

// The backend on the session's compositor, with helpers to act as another
// application.
class WaylandRig {
 public:
  explicit WaylandRig(std::string program = "/usr/bin/pelta") {
    auto backend = platform::wayland::WaylandBackend::Create({"", std::move(program)});
    if (backend.ok()) {
      backend_ = std::move(*backend);
    } else {
      error_ = backend.message();
    }
  }
  bool ok() const { return backend_ != nullptr; }
  const std::string& error() const { return error_; }
  platform::wayland::WaylandBackend& backend() { return *backend_; }
  platform::wayland::WaylandBackend::Parts& parts() { return backend_->parts(); }

  // Starts a clipboard source with `args` ("[--hold] MIME::VALUE …") and
  // waits until the backend has seen its offer. False on timeout.
  bool Copy(std::vector<std::string> args) {
    std::set<std::string> types;
    for (const std::string& arg : args) {
      if (auto sep = arg.find("::"); sep != std::string::npos) types.insert(arg.substr(0, sep));
    }
    auto& selection = *parts().selection;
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
  ChildProcess& source() { return source_; }
  ChildProcess& owner() { return source_; }  // the other application, as in X11Rig
  const TempDir& dir() const { return files_.dir(); }

 private:
  std::unique_ptr<platform::wayland::WaylandBackend> backend_;
  std::string error_;
  ChildProcess source_;
  ValueFiles files_{"::"};
};

}  // namespace pelta::testing
