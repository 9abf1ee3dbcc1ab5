// FakeTray: in-memory icon, tooltip and menu with simulated user actions.
#include "platform/fake/fake_tray.h"

namespace pelta::platform {

// Holds the tray icon as plain fields under one mutex: create() fills them, the setters edit them,
// and Click() and ChooseMenuItem() act as the user by calling the stored handlers. A handler is
// copied under the lock and called after its release, so it may call back into the tray. The
// exists_ flag, set here and cleared by remove(), decides whether user actions and icon or tooltip
// changes get through.
Status FakeTray::create(std::span<const std::uint8_t> icon_png, std::string_view tooltip,
                        std::vector<TrayMenuItem> items, TrayMenuHandler menu_handler,
                        TrayIconHandler icon_handler) {
  std::lock_guard lock(mutex_);
  if (create_failure_) return MakeError(*create_failure_);
  exists_ = true;
  icon_.assign(icon_png.begin(), icon_png.end());
  tooltip_ = tooltip;
  items_ = std::move(items);
  menu_handler_ = std::move(menu_handler);
  icon_handler_ = std::move(icon_handler);
  return {};
}

bool FakeTray::exists() {
  std::lock_guard lock(mutex_);
  return exists_;
}

bool FakeTray::hosted() {
  std::lock_guard lock(mutex_);
  // An icon can exist without being hosted: after SetHosted(false), create() still succeeds but
  // this returns false.
  return exists_ && host_present_;
}

void FakeTray::SetHosted(bool hosted) {
  std::lock_guard lock(mutex_);
  host_present_ = hosted;
}

Status FakeTray::set_icon(std::span<const std::uint8_t> icon_png) {
  std::lock_guard lock(mutex_);
  if (!exists_) return MakeError("no tray icon");
  // Counts only calls made while the icon exists; a call refused above is not included.
  ++set_icon_calls_;
  icon_.assign(icon_png.begin(), icon_png.end());
  return {};
}

Status FakeTray::set_tooltip(std::string_view tooltip) {
  std::lock_guard lock(mutex_);
  if (!exists_) return MakeError("no tray icon");
  tooltip_ = tooltip;
  return {};
}

Status FakeTray::set_item_text(std::string_view item_id, std::string_view text) {
  std::lock_guard lock(mutex_);
  for (auto& item : items_) {
    if (item.id == item_id) {
      item.text = text;
      return {};
    }
  }
  return MakeError("no such menu item");
}

void FakeTray::remove() {
  std::lock_guard lock(mutex_);
  // Only the flag changes, so tests can still read the last icon, tooltip and items after removal.
  exists_ = false;
}

void FakeTray::FailCreate(std::string text) {
  std::lock_guard lock(mutex_);
  // The text stays set after use, so every later create() fails with it, leaving the other fields
  // as they were.
  create_failure_ = std::move(text);
}

void FakeTray::Click(TrayIconEvent event) {
  TrayIconHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!exists_) return;
    handler = icon_handler_;
  }
  if (handler) handler(event);
}

void FakeTray::ChooseMenuItem(std::string_view item_id) {
  TrayMenuHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!exists_) return;
    handler = menu_handler_;
  }
  if (handler) handler(item_id);
}

std::vector<std::uint8_t> FakeTray::icon() {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::string FakeTray::tooltip() {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

std::vector<TrayMenuItem> FakeTray::items() {
  std::lock_guard lock(mutex_);
  return items_;
}

std::optional<std::string> FakeTray::item_text(std::string_view item_id) {
  std::lock_guard lock(mutex_);
  for (const auto& item : items_) {
    if (item.id == item_id) return item.text;
  }
  // An unknown id gives nullopt, which keeps it distinct from an item whose text is empty.
  return std::nullopt;
}

int FakeTray::set_icon_calls() {
  std::lock_guard lock(mutex_);
  return set_icon_calls_;
}

}  // namespace pelta::platform
