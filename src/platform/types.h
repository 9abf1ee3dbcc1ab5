// Small value types shared by several ports: native window ids and screen
// geometry in physical pixels.
#pragma once

#include <cstdint>

namespace pelta::platform {

// A native top-level window (HWND on Windows, an X window id on X11).
// 0 means "no window".
using WindowId = std::uintptr_t;
inline constexpr WindowId kNoWindow = 0;

// A process id; 0 means "unknown".
using ProcessId = std::uint32_t;

// A point in physical pixels of the virtual screen.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A rectangle in physical pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(Point p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

}  // namespace pelta::platform
