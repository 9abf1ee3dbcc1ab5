// Tests of the media addresses and the response of each kind.
#include "media/media_handler.h"

#include <gtest/gtest.h>

#include <map>

#include "media/media_path.h"
#include "rich/png_codec.h"
#include "support/cf_html_text.h"

namespace pelta::media {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ParseMediaPath, Rules) {
  struct Case {
    std::string path;
    bool ok;
    std::string kind;
    std::int64_t id;
  } cases[] = {
      {"/thumb/42", true, "thumb", 42},
      {"/image/42/", true, "image", 42},
      {"//image//", false, "", 0},
      {"///html/7///", true, "html", 7},
      {"/image/+5", true, "image", 5},
      {"/image/-5", true, "image", -5},
      {"/image/0042", true, "image", 42},
      {"/image/9223372036854775807", true, "image", INT64_MAX},
      {"/image/-9223372036854775808", true, "image", INT64_MIN},
      {"/image/9223372036854775808", false, "", 0},
      {"/image/-9223372036854775809", false, "", 0},
      {"/Image/1", true, "Image", 1},  // parsed; the kind is refused later
      {"/image/42/x", false, "", 0},
      {"/image//42", false, "", 0},
      {"/image", false, "", 0},
      {"/image/", false, "", 0},
      {"/image/abc", false, "", 0},
      {"/image/+", false, "", 0},
      {"/image/-", false, "", 0},
      {"/image/1.0", false, "", 0},
      {"/image/ 1", false, "", 0},
      {"/image/1e3", false, "", 0},
      {"", false, "", 0},
      {"/", false, "", 0},
  };
  for (const Case& c : cases) {
    auto address = parse_media_path(c.path);
    ASSERT_EQ(address.has_value(), c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(address->kind, c.kind) << c.path;
    EXPECT_EQ(address->id, c.id) << c.path;
  }
}

// An in-memory entry_data table keyed by (id, format).
class FakeRows {
 public:
  std::map<std::pair<std::int64_t, std::string>, Bytes> rows;
  std::optional<std::string> failure;
  int reads = 0;

  EntryDataReader reader() {
    return [this](std::int64_t id, std::string_view format) -> Result<std::optional<Bytes>> {
      ++reads;
      if (failure) return Error{*failure};
      auto it = rows.find({id, std::string(format)});
      if (it == rows.end()) return std::optional<Bytes>();
      return std::optional<Bytes>(it->second);
    };
  }
};

TEST(ServeMedia, ImagesAreServedAsStored) {
  FakeRows db;
  db.rows[{42, "thumb"}] = bytes("THUMB");
  db.rows[{42, "png"}] = bytes("PNG");
  const Headers png_headers = {{"Content-Type", "image/png"},
                               {"Cache-Control", "no-store"},
                               {"X-Content-Type-Options", "nosniff"}};
  MediaResponse thumb = serve_media("/thumb/42", kSandboxedMediaPolicy, db.reader());
  EXPECT_EQ(thumb.status, 200);
  EXPECT_EQ(thumb.headers, png_headers);
  EXPECT_EQ(text(thumb.body), "THUMB");

  for (const char* path : {"/image/42", "/image/42/", "image/+42"}) {
    MediaResponse image = serve_media(path, kSandboxedMediaPolicy, db.reader());
    EXPECT_EQ(image.status, 200) << path;
    EXPECT_EQ(text(image.body), "PNG") << path;
  }
}

TEST(ServeMedia, NotFoundAndFailuresHaveNoHeadersOrBody) {
  FakeRows db;
  db.rows[{1, "png"}] = bytes("PNG");
  db.rows[{1, "rtf"}] = bytes("{\\rtf1}");
  for (const char* path : {"/image/1/x", "/image", "/image/abc", "/image/+", "/png/1", "/rtf/1",
                           "/Image/1", "/thumb/1", "/html/1", "/image/2"}) {
    MediaResponse r = serve_media(path, kSandboxedMediaPolicy, db.reader());
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.headers.empty()) << path;
    EXPECT_TRUE(r.body.empty()) << path;
  }
  // Unknown kinds never reach the database.
  FakeRows counting;
  (void)serve_media("/rtf/1", kSandboxedMediaPolicy, counting.reader());
  EXPECT_EQ(counting.reads, 0);

  db.failure = "database is locked";
  MediaResponse failed = serve_media("/image/1", kSandboxedMediaPolicy, db.reader());
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(failed.headers.empty());
  EXPECT_TRUE(failed.body.empty());
}

// Without the preview every spelling of its address is refused before the
// database is read; with it, the spellings the handler reads as the preview
// are served, so the refusal is the policy's and not the parser's.
TEST(ServeMedia, HtmlPreviewRefusedInEverySpellingWithoutIt) {
  struct Case {
    const char* path;
    bool served_with_preview;
  } cases[] = {
      {"/html/7", true},       {"//html/7", true},   {"///html/7///", true}, {"html/7", true},
      {"/html/+7", true},      {"/html/007", true},  {"/html//7", false},    {"/./html/7", false},
      {"/x/../html/7", false}, {"/html/./7", false}, {"/%68tml/7", false},   {"/html/%37", false},
      {"/%2Fhtml/7", false},   {"/HTML/7", false},   {"/Html/7", false},     {"/html/7?x=1", false},
      {"/html/7#top", false},  {"/html?/7", false},
  };
  FakeRows db;
  db.rows[{7, "html"}] = bytes("<p>copied</p>");
  const MediaPolicy without_preview{.html_preview = false, .stored_images = true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const MediaResponse refused = serve_media(c.path, without_preview, db.reader());
    EXPECT_EQ(refused.status, 404);
    EXPECT_TRUE(refused.headers.empty());
    EXPECT_TRUE(refused.body.empty());
    EXPECT_EQ(serve_media(c.path, kSandboxedMediaPolicy, db.reader()).status,
              c.served_with_preview ? 200 : 404);
  }
  FakeRows counting;
  for (const Case& c : cases) (void)serve_media(c.path, without_preview, counting.reader());
  EXPECT_EQ(counting.reads, 0);
}

// A 3 × 2 picture with transparency, as another program's encoder would
// write it (the library's default settings, not ours).
Bytes foreign_png() {
  rich::Image image{3, 2, {}};
  for (std::uint8_t i = 0; i < 3 * 2 * 4; ++i)
    image.rgba.push_back(static_cast<std::uint8_t>(i * 11));
  auto png = rich::encode_png(image, rich::library_default_png_options());
  EXPECT_TRUE(png.ok());
  return png.ok() ? png.value() : Bytes();
}

TEST(ServeMedia, ImagesWithoutTheSandboxAreOurOwnEncoding) {
  const Bytes stored = foreign_png();
  auto decoded = rich::decode_clipboard_png(stored);
  ASSERT_TRUE(decoded.ok());
  auto ours = rich::encode_png(decoded.value());
  ASSERT_TRUE(ours.ok());
  ASSERT_NE(ours.value(), stored) << "the fixture must differ from our own encoding";

  FakeRows db;
  db.rows[{5, "png"}] = stored;
  db.rows[{5, "thumb"}] = stored;
  const MediaPolicy unsandboxed{.html_preview = true, .stored_images = false};
  for (const char* path : {"/image/5", "/thumb/5"}) {
    SCOPED_TRACE(path);
    const MediaResponse r = serve_media(path, unsandboxed, db.reader());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.front(),
              (std::pair<std::string, std::string>{"Content-Type", "image/png"}));
    EXPECT_EQ(r.body, ours.value());
    // Inside the sandbox the stored bytes go out as they are.
    EXPECT_EQ(serve_media(path, kSandboxedMediaPolicy, db.reader()).body, stored);
  }
}

TEST(ServeMedia, DamagedImageWithoutTheSandboxIsAServerError) {
  Bytes truncated = foreign_png();
  truncated.resize(truncated.size() / 2);
  const Bytes cases[] = {bytes("not a picture"), bytes("\x89PNG\r\n\x1a\n"), truncated, Bytes()};
  const MediaPolicy unsandboxed{};
  for (const Bytes& stored : cases) {
    SCOPED_TRACE(stored.size());
    FakeRows db;
    db.rows[{9, "png"}] = stored;
    db.rows[{9, "thumb"}] = stored;
    for (const char* path : {"/image/9", "/thumb/9"}) {
      const MediaResponse r = serve_media(path, unsandboxed, db.reader());
      EXPECT_EQ(r.status, 500) << path;
      EXPECT_TRUE(r.headers.empty()) << path;
      EXPECT_TRUE(r.body.empty()) << path;
    }
  }
}

TEST(ServeMedia, HtmlPreviewHasHeadAndPolicy) {
  EXPECT_EQ(kPreviewHead.size(), 158u);
  EXPECT_EQ(kHtmlContentSecurityPolicy.size(), 76u);

  // The header above is 105 bytes long: StartHTML 105, EndHTML 300.
  std::string body = "<html><body><!--StartFragment--><b>hi</b><!--EndFragment--></body></html>";
  body.resize(195, ' ');
  std::string data = testing::cf_html_text(105, 300, 137, 146, body + "TRAILING");
  ASSERT_EQ(data.find('<'), 105u);
  FakeRows db;
  db.rows[{7, "html"}] = bytes(data);
  MediaResponse r = serve_media("/html/7", kSandboxedMediaPolicy, db.reader());
  EXPECT_EQ(r.status, 200);
  const Headers html_headers = {
      {"Content-Type", "text/html; charset=utf-8"},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", std::string(kHtmlContentSecurityPolicy)}};
  EXPECT_EQ(r.headers, html_headers);
  EXPECT_EQ(text(r.body), std::string(kPreviewHead) + data.substr(105, 195));
}

}  // namespace
}  // namespace pelta::media
