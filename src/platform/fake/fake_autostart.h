// FakeAutostart: launch at sign-in as two flags (on, legacy entry present),
// a packaged switch and refusals on demand.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/autostart.h"

namespace pelta::platform {

// Thread-safe.
class FakeAutostart final : public Autostart {
 public:
  bool is_packaged() override;
  bool is_enabled() override;
  Status enable() override;
  Status disable() override;
  bool legacy_entry_present() override;
  Status remove_legacy_entry() override;

  // --- Knobs for tests ---
  void SetPackaged(bool packaged);
  void SetEnabled(bool enabled);
  void SetLegacyEntry(bool present);
  // enable(), disable() and remove_legacy_entry() fail with `text` while
  // set; nothing resets it.
  void Refuse(std::optional<std::string> text);
  int enable_calls();
  int disable_calls();

 private:
  std::mutex mutex_;
  bool packaged_ = false;
  bool enabled_ = false;
  bool legacy_ = false;
  std::optional<std::string> refusal_;
  int enable_calls_ = 0;
  int disable_calls_ = 0;
};

}  // namespace pelta::platform
