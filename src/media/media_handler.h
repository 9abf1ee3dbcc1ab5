// The handler of the "pelta" media scheme: maps a request path to a status,
// headers and body from the entry_data table. The database read is
// injected so the handler is a pure function of its inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace pelta::media {

inline constexpr std::string_view kHtmlContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

// Prepended to every HTML preview (158 bytes).
inline constexpr std::string_view kPreviewHead =
    "<meta charset=\"utf-8\"><style>html{background:#fff;color:#111;font:14px/1.45 'Segoe "
    "UI',sans-serif}body{margin:12px;overflow:hidden}img{max-width:100%}</style>";

// What the media scheme may hand the web process that asks, from the shell's
// plan for its web sandbox. The defaults are those for a web process
// without its sandbox.
struct MediaPolicy {
  // Previews of copied web pages are answered; without it every address
  // the handler would read as one is 404.
  bool html_preview = false;
  // Images and thumbnails go out as stored; without it each is decoded and
  // encoded again by our own PNG codec, so the web process never parses the
  // bytes a clipboard owner wrote, and a damaged one is a 500.
  bool stored_images = false;
  bool operator==(const MediaPolicy&) const = default;
};

// The policy for web processes inside their sandbox.
inline constexpr MediaPolicy kSandboxedMediaPolicy{.html_preview = true, .stored_images = true};

struct MediaResponse {
  int status = 404;
  // In order; empty for 404 and 500.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Reads the blob of one entry_data row: a value, no row (nullopt), or a
// database failure whose message is the SQLite text.
using EntryDataReader = std::function<Result<std::optional<std::vector<std::uint8_t>>>(
    std::int64_t entry_id, std::string_view format)>;

// Answers one request path ("/thumb/42"): 404 for a malformed address, an
// unknown kind, a kind the policy refuses or a missing row; 500 (and the
// log line "media read failed: …") for a database failure; 500 (and "media
// image not served: …") for an image the policy has re-encoded that does
// not decode; else 200 with Content-Type, Cache-Control "no-store",
// X-Content-Type-Options "nosniff" and, for "html", the
// Content-Security-Policy, in that order. "image"/"thumb" bodies are the
// stored PNG or its re-encoding; "html" is kPreviewHead +
// extract_clipboard_html(blob). The reader is called at most once and only
// for a kind the policy allows. The address is read by parse_media_path
// alone, so what the policy refuses is refused in every spelling.
MediaResponse serve_media(std::string_view path, const MediaPolicy& policy,
                          const EntryDataReader& read_entry_data);

}  // namespace pelta::media
