// The page scheme's answers from an asset table.
#include "platform/gtk/ui_assets.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pelta::platform::gtk {
namespace {

// Feeds request paths to serve_ui_asset() with a two-entry table and checks the status, headers
// and body it returns. The table is passed in, so the expected bodies are the few bytes spelled
// out here. Content types are also checked directly, without a table.
constexpr std::array<std::uint8_t, 6> kIndex = {'<', 'p', '>', 'h', 'i', '\n'};
constexpr std::array<std::uint8_t, 3> kScript = {'1', ';', '\n'};
constexpr std::array<EmbeddedAsset, 2> kTable = {{
    {"/index.html", kIndex},
    {"/assets/index-abc.js", kScript},
}};

std::string Body(const AssetResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

TEST(UiAssetsTest, ServesTheIndexWithThePagePolicy) {
  // The root and the empty path both stand for the index and must give the same answer as its full
  // name.
  for (std::string_view path : {"/", "", "/index.html"}) {
    SCOPED_TRACE(path);
    const AssetResponse response = serve_ui_asset(path, kTable);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(Body(response), "<p>hi\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", std::string(kPagePolicy)}};
    // Compares the whole list, so an extra header or a changed order fails too.
    EXPECT_EQ(response.headers, expected);
  }
  EXPECT_NE(kPagePolicy.find("frame-ancestors 'none'"), std::string_view::npos);
}

TEST(UiAssetsTest, ServesOtherFilesWithTheirTypeAndNoPolicy) {
  const AssetResponse response = serve_ui_asset("/assets/index-abc.js", kTable);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(Body(response), "1;\n");
  // Three headers means the index's four without the policy. The assertion also guards the
  // indexing below.
  ASSERT_EQ(response.headers.size(), 3u);
  EXPECT_EQ(response.headers[0].second, "text/javascript; charset=utf-8");
}

TEST(UiAssetsTest, AnythingElseIsNotFound) {
  // Paths match the table exactly: no dot segments resolved, no slashes added, removed or merged,
  // no case folding.
  for (std::string_view path : {"/missing.js", "/assets/../index.html", "index.html",
                                "/assets/index-abc.js/", "/ASSETS/index-abc.js", "//index.html"}) {
    SCOPED_TRACE(path);
    const AssetResponse response = serve_ui_asset(path, kTable);
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.empty());
  }
}

TEST(UiAssetsTest, ContentTypes) {
  // An unknown extension and a missing one both fall back to the generic binary type.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/a.css", "text/css; charset=utf-8"},
      {"/f.woff2", "font/woff2"},
      {"/i.svg", "image/svg+xml"},
      {"/x.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"}};
  for (const auto& [path, type] : cases) EXPECT_EQ(asset_content_type(path), type) << path;
}

}  // namespace
}  // namespace pelta::platform::gtk
