// What the tray's two on-screen forms (StatusNotifierItem and the XEmbed
// icon) show and report: the content they render and the user's actions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/tray_image.h"
#include "platform/tray.h"

namespace pelta::platform::gtk {

// Menu items with an empty id are separators.
struct TrayContent {
  std::shared_ptr<const TrayImage> icon;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
};

// Called on the UI thread from inside a signal emission; the receiver must
// not destroy the view from inside the call.
struct TrayViewCallbacks {
  std::function<void(TrayIconEvent event)> icon_event;
  std::function<void(std::string_view item_id)> menu_item;
  // A notification area started or stopped showing the view (may be empty).
  std::function<void()> host_changed;
};

// A label shown literally: menus read "_" as a mnemonic marker, "__" as "_".
inline std::string LiteralMenuLabel(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

}  // namespace pelta::platform::gtk
