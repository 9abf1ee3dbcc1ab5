// FakeTray: the tray icon's state kept in memory (icon bytes, tooltip, menu
// items), creation failures on demand, and clicks and menu choices
// triggered by tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace pelta::platform {

// Thread-safe; Click() and ChooseMenuItem() call the handlers on the
// calling thread with no lock held.
class FakeTray final : public Tray {
 public:
  Status create(std::span<const std::uint8_t> icon_png, std::string_view tooltip,
                std::vector<TrayMenuItem> items, TrayMenuHandler menu_handler,
                TrayIconHandler icon_handler) override;
  bool exists() override;
  bool hosted() override;
  Status set_icon(std::span<const std::uint8_t> icon_png) override;
  Status set_tooltip(std::string_view tooltip) override;
  Status set_item_text(std::string_view item_id, std::string_view text) override;
  void remove() override;

  // --- Knobs for tests ---
  void FailCreate(std::string text);
  // Whether a notification area shows the icon once it exists (default: yes).
  void SetHosted(bool hosted);
  void Click(TrayIconEvent event = TrayIconEvent::kLeftClickUp);
  void ChooseMenuItem(std::string_view item_id);

  std::vector<std::uint8_t> icon();
  std::string tooltip();
  std::vector<TrayMenuItem> items();
  std::optional<std::string> item_text(std::string_view item_id);
  int set_icon_calls();

 private:
  std::mutex mutex_;
  bool exists_ = false;
  bool host_present_ = true;
  std::optional<std::string> create_failure_;
  std::vector<std::uint8_t> icon_;
  std::string tooltip_;
  std::vector<TrayMenuItem> items_;
  TrayMenuHandler menu_handler_;
  TrayIconHandler icon_handler_;
  int set_icon_calls_ = 0;
};

}  // namespace pelta::platform
