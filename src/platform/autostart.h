// Autostart port: launch at sign-in. On Linux an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/com.pelta.app.desktop); a sandboxed (packaged) install
// uses the sandbox's own mechanism.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <string>

#include "base/result.h"

namespace pelta::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;

  // Returns true iff the program is a packaged (sandboxed) install.
  virtual bool is_packaged() = 0;
  // Returns true iff launch at sign-in is currently on.
  virtual bool is_enabled() = 0;
  // Turns launch at sign-in on: the program is started with "--autostart".
  // The error text is the user-facing reason ("… refused …").
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  // The older product's entry: present? and removal.
  virtual bool legacy_entry_present() = 0;
  virtual Status remove_legacy_entry() = 0;
};

}  // namespace pelta::platform
