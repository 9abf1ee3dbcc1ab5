// The popup's rectangle for a work area and DPI.
#include "popup/popup_placement.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

using platform::Rect;

// Checks popup_rect against rectangles worked out by hand, each from a work area, a DPI and the
// preview choice. The base size at 96 DPI is 540 by 580, or 760 high with the preview, and scales
// with the DPI.
struct Placement {
  const char* what;
  Rect work_area;
  std::uint32_t dpi;
  bool show_preview;
  Rect expected;
};

// At 96 DPI on 1920 by 1040, x is (1920 − 540) / 2 = 690 and y is 1040 / 6 = 173, rounded down.
// The work area's origin is added, and y never rises above the top margin.
TEST(PopupRect, FollowsTheIntegerArithmetic) {
  const Placement cases[] = {
      // margin 18, width 810, height 870; y = min(1040 − 18 − 870, 173).
      {"150 % monitor", {0, 0, 1920, 1040}, 144, false, {555, 152, 810, 870}},
      {"150 % with preview: height capped by the margins",
       {0, 0, 1920, 1040},
       144,
       true,
       {555, 18, 810, 1004}},
      {"100 % monitor", {0, 0, 1920, 1040}, 96, false, {690, 173, 540, 580}},
      {"100 % with preview", {0, 0, 1920, 1040}, 96, true, {690, 173, 540, 760}},
      {"offset secondary monitor", {1920, 40, 2560, 1400}, 96, false, {2930, 273, 540, 580}},
      {"monitor left of the primary", {-1280, 0, 1280, 984}, 120, false, {-978, 164, 675, 725}},
      {"unknown DPI counts as 96", {0, 0, 1920, 1040}, 0, false, {690, 173, 540, 580}},
      {"125 % truncates 12 × 1.25 exactly", {0, 0, 1536, 824}, 120, false, {430, 84, 675, 725}},
      {"work area lower than the popup", {0, 0, 1024, 500}, 96, false, {242, 12, 540, 476}},
      {"work area narrower than the popup", {0, 0, 400, 1040}, 96, false, {12, 173, 376, 580}},
      {"room below 2 is raised to 1", {0, 0, 25, 25}, 96, false, {12, 12, 1, 1}},
      {"empty work area", {100, 100, 0, 0}, 96, false, {100, 112, 1, 1}},
      {"175 %", {0, 0, 3840, 2100}, 168, false, {1447, 350, 945, 1015}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(popup_rect(c.work_area, c.dpi, c.show_preview), c.expected);
  }
}

TEST(PopupRect, SaturatesAtTheIntegerRange) {
  // Only the size is checked, as the margins leave no room at this DPI.
  const Rect rect = popup_rect({0, 0, 1920, 1040}, 0xFFFFFFFFu, false);
  // Every product saturates; the room between the margins is then 1.
  EXPECT_EQ(rect.width, 1);
  EXPECT_EQ(rect.height, 1);
}

}  // namespace
}  // namespace pelta::app
