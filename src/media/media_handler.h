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
#include "platform/media_scheme.h"

namespace pelta::media {

inline constexpr std::string_view kHtmlContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

// Prepended to every HTML preview (158 bytes).
inline constexpr std::string_view kPreviewHead =
    "<meta charset=\"utf-8\"><style>html{background:#fff;color:#111;font:14px/1.45 'Segoe "
    "UI',sans-serif}body{margin:12px;overflow:hidden}img{max-width:100%}</style>";

// The scheme's request and answer types are the shell's (the port).
using platform::kSandboxedMediaPolicy;
using platform::MediaPolicy;
using platform::MediaResponse;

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
