// Media scheme handler.
#include "media/media_handler.h"

#include "base/log.h"
#include "media/media_path.h"
#include "rich/cf_html.h"
#include "rich/png_codec.h"

namespace pelta::media {
namespace {

// Answers a media path with a stored entry, as an HTML preview or a PNG image. The path gives an
// id and a kind, the kind selects the stored format, and the supplied reader fetches the blob. The
// policy decides whether HTML is served and whether images are re-encoded. Failed reads and
// conversions are logged and answered with a bare 500.
constexpr int kStatusOk = 200;
constexpr int kStatusServerError = 500;
constexpr std::string_view kHtmlFormat = "html";

MediaResponse server_error() {
  MediaResponse failed;
  failed.status = kStatusServerError;
  return failed;
}

// The stored PNG decoded and encoded by our own codec: what reaches the web
// process is only ever pixels this program wrote out.
rich::ImageResult<std::vector<std::uint8_t>> reencoded_png(const std::vector<std::uint8_t>& png) {
  // Decode and encode failures both come back as an image error kind, so the caller handles them
  // alike.
  auto image = rich::decode_clipboard_png(png);
  if (!image.ok()) return image.kind();
  return rich::encode_png(image.value());
}

}  // namespace

MediaResponse serve_media(std::string_view path, const MediaPolicy& policy,
                          const EntryDataReader& read_entry_data) {
  // No status is set here, so every refusal below relies on MediaResponse's default.
  MediaResponse not_found;
  auto address = parse_media_path(path);
  if (!address) return not_found;
  auto format = media_format(address->kind);
  if (!format) return not_found;
  // Tested before the read, so a disabled preview costs no database access and looks the same as
  // an absent entry.
  if (*format == kHtmlFormat && !policy.html_preview) return not_found;
  auto blob = read_entry_data(address->id, *format);
  if (!blob.ok()) {
    log_line("media read failed: " + blob.message());
    return server_error();
  }
  if (!blob.value()) return not_found;

  MediaResponse response;
  response.status = kStatusOk;
  // A reference into blob, so the move below empties it; nothing reads data afterwards.
  std::vector<std::uint8_t>& data = *blob.value();
  if (*format == kHtmlFormat) {
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", std::string(kHtmlContentSecurityPolicy)}};
    const std::string html = rich::extract_clipboard_html(data);
    // Reserving the combined size lets the head and the extracted HTML go in without a second
    // allocation.
    response.body.reserve(kPreviewHead.size() + html.size());
    response.body.assign(kPreviewHead.begin(), kPreviewHead.end());
    response.body.insert(response.body.end(), html.begin(), html.end());
  } else {
    if (policy.stored_images) {
      response.body = std::move(data);
    } else {
      auto png = reencoded_png(data);
      if (!png.ok()) {
        log_line("media image not served: " + std::string(rich::image_error_text(png.kind())));
        return server_error();
      }
      response.body = std::move(png).value();
    }
    response.headers = {{"Content-Type", "image/png"},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"}};
  }
  return response;
}

}  // namespace pelta::media
