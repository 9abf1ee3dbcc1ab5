// The built front end, embedded in the program at build time, and the
// answers of the page scheme "pelta-ui" that serves it from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelta::platform::gtk {

inline constexpr std::string_view kUiScheme = "pelta-ui";
inline constexpr std::string_view kUiOrigin = "pelta-ui://localhost";
inline constexpr std::string_view kUiIndexUrl = "pelta-ui://localhost/index.html";
inline constexpr std::string_view kMediaScheme = "pelta";
inline constexpr std::string_view kMediaBase = "pelta://localhost";

// The page security policy of both windows, sent as a response header with
// every page (the page's own meta element cannot carry frame-ancestors).
inline constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; img-src 'self' data: pelta://localhost; frame-src pelta://localhost; "
    "connect-src 'self'; object-src 'none'; form-action 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

// One file of ui/dist: its path from the site root ("/index.html").
struct EmbeddedAsset {
  std::string_view path;
  std::span<const std::uint8_t> data;
};

// The files of ui/dist as built with the program (generated source).
std::span<const EmbeddedAsset> embedded_assets();

struct AssetResponse {
  int status = 404;
  // In order; empty for 404.
  std::vector<std::pair<std::string, std::string>> headers;
  std::span<const std::uint8_t> body;  // points into the asset table
};

// The media type served for a file name, by its extension.
std::string_view asset_content_type(std::string_view path);

// Answers a request path of the page scheme from `assets`: "/" is
// "/index.html"; an exact match gives 200 with Content-Type, Cache-Control
// "no-store", X-Content-Type-Options "nosniff" and, for HTML, the page
// policy; anything else 404 with no headers and no body.
AssetResponse serve_ui_asset(std::string_view path, std::span<const EmbeddedAsset> assets);

}  // namespace pelta::platform::gtk
