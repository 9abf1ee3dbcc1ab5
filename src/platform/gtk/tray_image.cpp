// Decoding of the tray icon PNG into a pixbuf and StatusNotifierItem pixels.
#include "platform/gtk/tray_image.h"

#include <string>

namespace pelta::platform::gtk {

// Feeds the whole PNG through a gdk-pixbuf loader, checks the size, then builds an RGBA pixbuf and
// derives the ARGB bytes from it. Any failure returns an Error and no partial image.
Result<std::shared_ptr<const TrayImage>> DecodeTrayImage(std::span<const std::uint8_t> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return Error{"the PNG decoder is not available"};
  GErrorPtr error;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), OutError(error));
  // close() must run even after a failed write, or the loader complains.
  GErrorPtr close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), OutError(close_error));
  // A truncated file can pass the write and fail only at close, so the message comes from
  // whichever step failed first.
  if (!written || !closed) {
    return Error{std::string("the tray icon is not a valid PNG image: ") +
                 ErrorText(written ? close_error : error)};
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return Error{"the tray icon is not a valid PNG image"};

  auto image = std::make_shared<TrayImage>();
  image->width = gdk_pixbuf_get_width(decoded);
  image->height = gdk_pixbuf_get_height(decoded);
  // Checked before the copies below, which caps argb at 256 * 256 * 4 = 262144 bytes.
  if (image->width > kMaxTrayIconEdgePx || image->height > kMaxTrayIconEdgePx) {
    return Error{"the tray icon is larger than " + std::to_string(kMaxTrayIconEdgePx) + " pixels"};
  }
  // Always keep a 4-channel copy, so both forms read the same pixels.
  image->pixbuf.reset(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!image->pixbuf) return Error{"out of memory decoding the tray icon"};

  // Rows may be padded, so they are stepped by the stride and not by width * 4.
  const int stride = gdk_pixbuf_get_rowstride(image->pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(image->pixbuf.get());
  image->argb.reserve(static_cast<std::size_t>(image->width) * image->height * 4);
  for (int y = 0; y < image->height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image->width; ++x) {
      const guint8* rgba = row + x * 4;
      // Alpha moves to the front: R, G, B, A of 10, 20, 30, 255 becomes 255, 10, 20, 30.
      image->argb.insert(image->argb.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
    }
  }
  return std::shared_ptr<const TrayImage>(std::move(image));
}

}  // namespace pelta::platform::gtk
