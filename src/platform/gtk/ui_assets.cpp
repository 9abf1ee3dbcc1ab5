// Answers of the page scheme from the embedded front end.
#include "platform/gtk/ui_assets.h"

#include <array>

namespace pelta::platform::gtk {
namespace {

// Answers page requests from a table of embedded files: the path picks an entry, and its extension
// picks the media type, which in turn decides whether the page policy is sent. The body stays a
// view into the table, so the table must outlive the response.
struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<TypeByExtension, 10> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain; charset=utf-8"},
}};

constexpr std::string_view kFallbackType = "application/octet-stream";

}  // namespace

std::string_view asset_content_type(std::string_view path) {
  for (const auto& [extension, type] : kTypes) {
    // Compares the whole suffix with case, so "a.woff2" does not match ".woff", and "A.PNG" gets
    // the fallback type.
    if (path.ends_with(extension)) return type;
  }
  return kFallbackType;
}

AssetResponse serve_ui_asset(std::string_view path, std::span<const EmbeddedAsset> assets) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const EmbeddedAsset& asset : assets) {
    // Paths are compared as they come, without decoding or resolving "..".
    if (asset.path != path) continue;
    AssetResponse response;
    response.status = 200;
    const std::string_view type = asset_content_type(path);
    response.headers = {{"Content-Type", std::string(type)},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"}};
    // A prefix test, because the type carries a charset after "text/html".
    if (type.starts_with("text/html")) {
      response.headers.emplace_back("Content-Security-Policy", std::string(kPagePolicy));
    }
    response.body = asset.data;
    return response;
  }
  return {};
}

}  // namespace pelta::platform::gtk
