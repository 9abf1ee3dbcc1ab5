// Media scheme handler.
#include "media/media_handler.h"

#include "base/log.h"
#include "media/cf_html.h"
#include "media/media_path.h"

namespace pelta::media {

MediaResponse serve_media(std::string_view path, const EntryDataReader& read_entry_data) {
  MediaResponse not_found;
  auto address = parse_media_path(path);
  if (!address) return not_found;
  auto format = media_format(address->kind);
  if (!format) return not_found;
  auto blob = read_entry_data(address->id, *format);
  if (!blob.ok()) {
    log_line("media read failed: " + blob.message());
    MediaResponse failed;
    failed.status = 500;
    return failed;
  }
  if (!blob.value()) return not_found;

  MediaResponse response;
  response.status = 200;
  std::vector<std::uint8_t>& data = *blob.value();
  if (*format == "html") {
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", std::string(kHtmlContentSecurityPolicy)}};
    const std::string html = extract_clipboard_html(data);
    response.body.reserve(kPreviewHead.size() + html.size());
    response.body.assign(kPreviewHead.begin(), kPreviewHead.end());
    response.body.insert(response.body.end(), html.begin(), html.end());
  } else {
    response.headers = {{"Content-Type", "image/png"},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"}};
    response.body = std::move(data);
  }
  return response;
}

}  // namespace pelta::media
