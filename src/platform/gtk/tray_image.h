// The tray icon image: a PNG from the core decoded once into the two forms
// the notification areas take (a GdkPixbuf for XEmbed, ARGB32 rows in
// network byte order for StatusNotifierItem).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"

namespace pelta::platform::gtk {

// Larger images are refused: the core's icons are 32 x 32.
inline constexpr int kMaxTrayIconEdgePx = 256;

struct TrayImage {
  GObjectPtr<GdkPixbuf> pixbuf;
  int width = 0;
  int height = 0;
  // width * height pixels, each A, R, G, B (not premultiplied).
  std::vector<std::uint8_t> argb;
};

// Decodes `png`. The error text says why the bytes are not a usable icon.
// Callable from any thread.
Result<std::shared_ptr<const TrayImage>> DecodeTrayImage(std::span<const std::uint8_t> png);

}  // namespace pelta::platform::gtk
