// Storing captures in the history: a text with its rich forms, or an image
// with its thumbnail, each in one transaction together with the prune, and
// the notices and log lines of content too large to keep.
//
// Threading: runs on the listener thread (and in pelta-cli). Takes the db
// lock only for the transaction (the settings lock inside it, db before
// settings); heavy image work happens before. "history-changed" is emitted
// after commit with no lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "capture/snapshot.h"
#include "db/settings.h"
#include "rich/image_pipeline.h"
#include "secrets/secret_detect.h"
#include "state/context.h"

namespace pelta::capture {

// Bits of the `formats` column of a text item.
inline constexpr std::int64_t kFormatBitHtml = 1;
inline constexpr std::int64_t kFormatBitRtf = 2;
inline constexpr std::int64_t kFormatBitWeb = 4;

// What capture does with a text that may be a secret: its kind (nothing for
// ordinary text), whether it is not recorded at all, and the minutes it is
// kept when it expires.
struct SecretPlan {
  std::optional<secrets::SecretKind> kind;
  bool skip = false;
  std::optional<std::int64_t> lifetime_minutes;
};

// Detects a secret in `text` and applies `secretHandling`: "skip" skips
// it, "expire" keeps it `secretLifetimeMinutes`, "keep" keeps it like any
// other text (its kind is still recorded, so it shows masked).
SecretPlan plan_secret(std::string_view text, const db::Settings& settings);

// Inserts `text` (or raises the last-used time of the item with the same
// fingerprint, replacing its source when one is given, its rich forms and
// `formats` with these, and its secret kind and expiry with this copy's;
// a favourite never gets an expiry), prunes, commits and emits
// "history-changed". Returns the id of the row the text went to; a secret
// under "skip" is not stored (nothing, no event).
// On a database failure nothing is stored, "capture not saved: database
// error: …" is logged and the error ("Database error: …") returned.
Result<std::optional<std::int64_t>> capture_text(app::AppContext& ctx, const std::string& text,
                                                 const RichForms& forms,
                                                 const std::optional<std::string>& source);

// Decodes and checks the clipboard image, makes its PNG and thumbnail, then
// inserts it (or raises the last-used time and source of the same picture),
// prunes, commits and emits "history-changed". Returns the id of the row
// the image went to. Too-large images get their notice; undecodable ones a
// log line; database failures "image not saved: database error: …".
// Returns an error for anything not stored.
Result<std::int64_t> capture_image(app::AppContext& ctx, rich::ClipboardImageKind kind,
                                   std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& source);

// "Skipped a very large copy (2.3 MB). …" for `units` UTF-16 units, with
// its log line.
void report_oversized_text(app::AppContext& ctx, std::size_t units);

// The 20 MB notice when the stored PNG size is known, else the 40-megapixel
// notice, with the log line.
void report_oversized_image(app::AppContext& ctx, std::optional<std::size_t> png_bytes);

// The notice texts (exposed for tests).
std::string oversized_text_notice(std::size_t units);
std::string oversized_image_notice(std::optional<std::size_t> png_bytes);

}  // namespace pelta::capture
