// The popup's size and position on a monitor.
#include "popup/popup_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelta::app {
namespace {

// Computes the popup rectangle in 64-bit integers, so that sums and differences of 32-bit inputs
// cannot overflow, and narrows to int at the very end. Floating point serves just to apply the DPI
// scale in scaled, while room caps the size to what the work area leaves between its margins.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// logical × scale, truncated toward zero and clamped to the 32-bit range.
std::int64_t scaled(int logical, double scale) {
  const double product = std::trunc(static_cast<double>(logical) * scale);
  // Written as a negation so that a NaN would also stop here instead of reaching the cast.
  if (!(product > static_cast<double>(kIntMin))) return kIntMin;
  if (product >= static_cast<double>(kIntMax)) return kIntMax;
  return static_cast<std::int64_t>(product);
}

// The room left between the margins; never below 1.
std::int64_t room(std::int64_t size, std::int64_t margin) {
  const std::int64_t difference = size - 2 * margin;
  return difference < 2 ? 1 : difference;
}

int clamp_int(std::int64_t value) { return static_cast<int>(std::clamp(value, kIntMin, kIntMax)); }

}  // namespace

platform::Rect popup_rect(const platform::Rect& work_area, std::uint32_t dpi, bool show_preview) {
  const double scale = static_cast<double>(dpi == 0 ? kDefaultDpi : dpi) / kDefaultDpi;
  const int base_height = show_preview ? kPopupHeightWithPreviewLogical : kPopupHeightLogical;

  const std::int64_t left = work_area.x;
  const std::int64_t top = work_area.y;
  const std::int64_t work_width = work_area.width;
  const std::int64_t work_height = work_area.height;

  const std::int64_t margin = scaled(kPopupMarginLogical, scale);
  const std::int64_t width = std::min(scaled(kPopupWidthLogical, scale), room(work_width, margin));
  const std::int64_t height = std::min(scaled(base_height, scale), room(work_height, margin));

  const std::int64_t x = left + (work_width - width) / 2;
  const std::int64_t bottom = top + work_height;
  // At 96 DPI with top 0, a work height of 1040 and popup height 580 give min(448, 173) = 173.
  // With work height 700 and the preview, the popup is cut to 676 and y = min(12, 116) = 12.
  std::int64_t y = std::min(bottom - margin - height, top + work_height / kPopupAnchorDivisor);
  // Matters on very low areas: with height 20 and margin 12, y is min(7, 3) = 3 and is raised to
  // 12.
  y = std::max(y, top + margin);

  return platform::Rect{clamp_int(x), clamp_int(y), clamp_int(width), clamp_int(height)};
}

}  // namespace pelta::app
