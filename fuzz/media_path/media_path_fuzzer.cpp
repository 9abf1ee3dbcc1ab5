// libFuzzer target: media request paths; every path gets 200 or 404 and
// only known kinds reach the reader.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_handler.h"
#include "media/media_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  auto address = media::parse_media_path(path);
  media::MediaResponse response = media::serve_media(
      path, media::kSandboxedMediaPolicy,
      [&](std::int64_t id,
          std::string_view format) -> Result<std::optional<std::vector<std::uint8_t>>> {
        if (!address || address->id != id || media::media_format(address->kind) != format) {
          std::abort();
        }
        if (id % 2 == 0) return std::optional<std::vector<std::uint8_t>>();
        return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'<', 'p', '>'});
      });
  const bool servable = address && media::media_format(address->kind) && address->id % 2 != 0;
  if (response.status != (servable ? 200 : 404)) std::abort();
  if (!servable && (!response.headers.empty() || !response.body.empty())) std::abort();
  return 0;
}
