// Where the popup goes on a monitor: its size and position in physical
// pixels, from the monitor's work area and DPI, in exact integer arithmetic.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pelta::app {

// Logical sizes, multiplied by the monitor's scale (DPI / 96).
inline constexpr int kPopupWidthLogical = 540;
inline constexpr int kPopupHeightLogical = 580;
inline constexpr int kPopupHeightWithPreviewLogical = 760;
inline constexpr int kPopupMarginLogical = 12;
// The popup's top sits one sixth of the work-area height below its top.
inline constexpr int kPopupAnchorDivisor = 6;
inline constexpr std::uint32_t kDefaultDpi = 96;

// Returns the popup's rectangle on a monitor with `work_area` and `dpi` (0
// means unknown and counts as 96):
//   margin = 12 × scale; width = min(540 × scale, work width − 2 × margin);
//   height = min(base × scale, work height − 2 × margin), base 760 with the
//   preview shown, else 580. Products are truncated (saturating at the
//   32-bit range); a difference below 2 is raised to 1.
//   x = left + (work width − width) / 2;
//   y = max(min(bottom − margin − height, top + work height / 6), top + margin).
platform::Rect popup_rect(const platform::Rect& work_area, std::uint32_t dpi, bool show_preview);

}  // namespace pelta::app
