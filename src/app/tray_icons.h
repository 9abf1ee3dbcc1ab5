// The tray's two built-in 32 x 32 RGBA PNG icons.
#pragma once

#include <cstdint>
#include <span>

namespace pelta::app {

// Dark rounded square with an amber stack of cards bearing two lines:
// consent given and recording on.
std::span<const std::uint8_t> recording_icon_png();

// The same square with a grey stack of cards bearing a pause sign:
// recording off, or consent not given yet.
std::span<const std::uint8_t> paused_icon_png();

}  // namespace pelta::app
