// libFuzzer target: CF_HTML extraction and the HTML preview response; the
// output must always be valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/media_handler.h"
#include "rich/cf_html.h"
#include "rich/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string html = rich::extract_clipboard_html(std::span(data, size));
  if (rich::utf8_lossy(html) != html) std::abort();
  if (html.size() > 3 * size) std::abort();
  std::vector<std::uint8_t> blob(data, data + size);
  media::MediaResponse response = media::serve_media(
      "/html/1", media::kSandboxedMediaPolicy,
      [&](std::int64_t, std::string_view) -> Result<std::optional<std::vector<std::uint8_t>>> {
        return std::optional<std::vector<std::uint8_t>>(blob);
      });
  if (response.status != 200 || response.body.size() != media::kPreviewHead.size() + html.size()) {
    std::abort();
  }
  return 0;
}
