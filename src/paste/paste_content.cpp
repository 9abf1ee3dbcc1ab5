// Loading paste items and building their clipboard formats.
#include "paste/paste_content.h"

#include <array>

#include "clipboard/clipboard_access.h"
#include "db/snippets.h"
#include "rich/dib_encode.h"
#include "rich/unicode_text.h"

namespace pelta::paste {

namespace {

// Loads one history entry or snippet from the database and turns it into the formats to write to
// the clipboard. The work has two stages: load_paste_content fills a PasteContent from the rows,
// then content_format_pairs builds the list from that struct and the clipboard's format ids, with
// no database access. Text goes through text_format_pairs on the way, while an image is decoded
// into a bitmap. A missing item travels as an empty optional, kept apart from database errors.
constexpr std::string_view kEntrySql =
    "SELECT kind, content, secret_kind IS NOT NULL FROM entries WHERE id = ?1";
// The value set with the private-content marker (a zero DWORD, as password
// managers set it; readers look only at the format's presence).
constexpr std::array<std::uint8_t, 4> kPrivateMarkerValue = {0, 0, 0, 0};
constexpr std::string_view kEntryDataSql =
    "SELECT data FROM entry_data WHERE entry_id = ?1 AND format = ?2";

// Three outcomes stay apart: a failed query is an error, no row is an empty optional, and a row
// with an empty blob is still a present value. The caller decides what absence means: an image
// needs its PNG, while a text can do without its rich forms.
Result<std::optional<std::vector<std::uint8_t>>> load_entry_data(db::Database& database,
                                                                 std::int64_t id,
                                                                 std::string_view format) {
  auto statement = database.prepare(kEntryDataSql);
  if (!statement.ok()) return statement.error();
  statement->bind(1, id).bind(2, format);
  auto row = statement->step();
  if (!row.ok()) return row.error();
  if (!*row) return std::optional<std::vector<std::uint8_t>>();
  return std::optional<std::vector<std::uint8_t>>(statement->column_blob(0));
}

// Room for the extra byte is reserved before the copy, so adding it causes no reallocation: 3
// bytes in give 4 out.
std::vector<std::uint8_t> with_zero_byte(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + 1);
  out.assign(bytes.begin(), bytes.end());
  out.push_back(0);
  return out;
}

}  // namespace

Result<std::optional<PasteContent>> load_paste_content(db::Database& database, ItemKind kind,
                                                       std::int64_t id) {
  PasteContent content;
  if (kind == ItemKind::kSnippet) {
    auto snippet = db::find_snippet(database, id);
    if (!snippet.ok()) return snippet.error();
    if (!*snippet) return std::optional<PasteContent>();
    content.text = std::move((*snippet)->content);
    // The rich forms and the secret flag keep their defaults here, so a snippet yields plain text
    // only.
    return std::optional<PasteContent>(std::move(content));
  }

  std::string entry_kind;
  {
    // The inner block destroys this statement before load_entry_data prepares its own.
    auto statement = database.prepare(kEntrySql);
    if (!statement.ok()) return statement.error();
    statement->bind(1, id);
    auto row = statement->step();
    if (!row.ok()) return row.error();
    if (!*row) return std::optional<PasteContent>();
    entry_kind = statement->column_text(0);
    content.text = statement->column_text(1);
    content.secret = statement->column_int64(2) != 0;
  }
  if (entry_kind == "image") {
    auto png = load_entry_data(database, id, "png");
    if (!png.ok()) return png.error();
    // An image entry without its PNG has nothing to paste, so it is reported like a deleted row,
    // not as an error.
    if (!*png) return std::optional<PasteContent>();
    content.is_image = true;
    content.text.clear();
    content.png = std::move(**png);
    return std::optional<PasteContent>(std::move(content));
  }
  // The two arrays are parallel: the data for keys[i] lands in slots[i]. A new form must go into
  // both at the same position, and the loop bound must grow with them.
  std::optional<std::vector<std::uint8_t>>* slots[] = {&content.forms.html, &content.forms.rtf,
                                                       &content.forms.web};
  const std::string_view keys[] = {"html", "rtf", "web"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto data = load_entry_data(database, id, keys[i]);
    if (!data.ok()) return data.error();
    *slots[i] = std::move(*data);
  }
  return std::optional<PasteContent>(std::move(content));
}

Result<std::vector<ClipboardFormatPair>> content_format_pairs(platform::Clipboard& clipboard,
                                                              PasteContent& content) {
  if (!content.is_image) {
    std::vector<ClipboardFormatPair> pairs =
        text_format_pairs(clipboard, content.text, content.forms);
    // A secret goes back marked private, so clipboard histories (this one
    // included) leave it out, as they did when it was first copied.
    if (content.secret) {
      pairs.push_back(
          {capture::registered_format(clipboard, capture::kFormatExcludeFromMonitor),
           std::vector<std::uint8_t>(kPrivateMarkerValue.begin(), kPrivateMarkerValue.end())});
    }
    return pairs;
  }
  // Decoding comes first, so a PNG that can't be decoded ends the call before any format is
  // registered or listed.
  auto dib = rich::png_to_dib(content.png);
  if (!dib.ok()) return dib.error();
  std::vector<ClipboardFormatPair> pairs;
  pairs.push_back({capture::registered_format(clipboard, capture::kFormatPng), content.png});
  pairs.push_back({platform::kFormatDib, std::move(*dib)});
  return pairs;
}

std::vector<ClipboardFormatPair> text_format_pairs(platform::Clipboard& clipboard,
                                                   const std::string& text,
                                                   const capture::RichForms& forms) {
  std::vector<ClipboardFormatPair> pairs;
  pairs.push_back({platform::kFormatUnicodeText, rich::utf16le_encode(rich::utf8_to_utf16(text))});
  if (forms.html) {
    pairs.push_back(
        {capture::registered_format(clipboard, capture::kFormatHtml), with_zero_byte(*forms.html)});
  }
  if (forms.rtf) {
    pairs.push_back(
        {capture::registered_format(clipboard, capture::kFormatRtf), with_zero_byte(*forms.rtf)});
  }
  if (forms.web) {
    pairs.push_back({capture::registered_format(clipboard, capture::kFormatWebCustom), *forms.web});
  }
  return pairs;
}

}  // namespace pelta::paste
