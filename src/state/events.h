// The events the core broadcasts to every window. Each is emitted after the
// change it announces has been committed; a failed emit is ignored.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/shell.h"

namespace pelta::app {

inline constexpr std::string_view kHistoryChanged = "history-changed";
inline constexpr std::string_view kSettingsChanged = "settings-changed";
inline constexpr std::string_view kStatusChanged = "status-changed";
inline constexpr std::string_view kPopupShown = "popup-shown";
inline constexpr std::string_view kPopupHidden = "popup-hidden";
inline constexpr std::string_view kUpdateChanged = "update-changed";
inline constexpr std::string_view kUpdateProgress = "update-progress";

// Emits `event` with `payload` (JSON null when omitted) to every window.
inline void emit(platform::Shell& shell, std::string_view event,
                 const nlohmann::json& payload = nullptr) {
  shell.emit(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace pelta::app
