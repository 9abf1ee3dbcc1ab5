// Tray port: the one notification-area icon with its tooltip and context
// menu. The menu opens on a right click by the backend's own handling.
//
// Thread safety: every method may be called from any thread (the backend
// carries the work to the UI thread). The handlers are called on the UI
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelta::platform {

// One menu item: a stable id and its label.
struct TrayMenuItem {
  std::string id;
  std::string text;
  bool operator==(const TrayMenuItem&) const = default;
};

// Mouse events on the icon itself. Only kLeftClickUp opens anything.
enum class TrayIconEvent { kLeftClickUp, kLeftButtonDown, kRightClick, kDoubleClick, kHover };

using TrayMenuHandler = std::function<void(std::string_view item_id)>;
using TrayIconHandler = std::function<void(TrayIconEvent event)>;

class Tray {
 public:
  virtual ~Tray() = default;

  // Creates the icon with a PNG image (32 × 32 RGBA), a tooltip, the menu
  // items in order and both handlers. The error text says what failed.
  // REQUIRES: called once.
  virtual Status create(std::span<const std::uint8_t> icon_png, std::string_view tooltip,
                        std::vector<TrayMenuItem> items, TrayMenuHandler menu_handler,
                        TrayIconHandler icon_handler) = 0;

  // Returns true iff the icon exists (created and not removed).
  virtual bool exists() = 0;
  // Returns true iff a notification area shows the icon right now. A
  // desktop without one keeps the icon (and its menu) out of sight.
  virtual bool hosted() = 0;

  // Replaces the icon image (PNG bytes, decoded by the backend).
  virtual Status set_icon(std::span<const std::uint8_t> icon_png) = 0;
  virtual Status set_tooltip(std::string_view tooltip) = 0;
  // Replaces the label of menu item `item_id`.
  virtual Status set_item_text(std::string_view item_id, std::string_view text) = 0;

  // Removes the icon (at exit).
  virtual void remove() = 0;
};

}  // namespace pelta::platform
