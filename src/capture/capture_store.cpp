// capture_text / capture_image: one transaction per capture, prune inside.
#include "capture/capture_store.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include "base/log.h"
#include "db/prune.h"
#include "platform/clock.h"
#include "rich/fingerprint.h"
#include "rich/text_prepare.h"
#include "secrets/secret_detect.h"
#include "state/events.h"
#include "state/settings_store.h"
#include "state/status.h"

namespace pelta::capture {

namespace {

// Saves copied text and images as history rows and words the notices for copies that are too
// large. A capture is first checked outside the database lock: text gets a secret plan, an image
// is decoded and given a thumbnail. in_transaction then takes the lock and runs store_text or
// store_image, which upsert the row by its hash, write the attached data and prune old rows, so
// all of it commits or none does. Only after the commit does the caller emit the history event.
// Failures are logged here and also returned to the caller.
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr std::int64_t kMillisecondsPerMinute = 60'000;

// ?5 fills both times on a new row. A repeat copy of the same text hits the hash conflict and
// keeps its id, content and created_at, while its use time, formats and secret fields follow the
// new copy. COALESCE keeps the known source when the new copy has none, and a favorite never gets
// an expiry this way.
constexpr std::string_view kInsertTextSql =
    "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
    "source_exe, formats, secret_kind, expires_at)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9)\n"
    "         ON CONFLICT(hash) DO UPDATE SET\n"
    "             last_used_at = excluded.last_used_at,\n"
    "             source_exe   = COALESCE(excluded.source_exe, entries.source_exe),\n"
    "             formats      = excluded.formats,\n"
    "             secret_kind  = excluded.secret_kind,\n"
    "             expires_at   = CASE WHEN entries.favorite = 1 THEN NULL\n"
    "                                 ELSE excluded.expires_at END\n"
    "         RETURNING id";
constexpr std::string_view kDeleteFormsSql =
    "DELETE FROM entry_data WHERE entry_id = ?1 AND format IN ('html', 'rtf', 'web')";
constexpr std::string_view kInsertFormSql =
    "INSERT INTO entry_data(entry_id, format, data) VALUES (?1, ?2, ?3)";
// Images count as 0 characters and 1 line. On a repeat copy just the use time and perhaps the
// source change, since an equal hash stands for the same picture.
constexpr std::string_view kInsertImageSql =
    "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
    "source_exe,\n"
    "                             kind, width, height, byte_size)\n"
    "         VALUES (?1, ?2, 0, 1, ?3, ?3, ?4, 'image', ?5, ?6, ?7)\n"
    "         ON CONFLICT(hash) DO UPDATE SET\n"
    "             last_used_at = excluded.last_used_at,\n"
    "             source_exe   = COALESCE(excluded.source_exe, entries.source_exe)\n"
    "         RETURNING id";
// OR IGNORE lets a repeat copy pass when its 'png' and 'thumb' rows are already there, instead of
// failing the whole capture.
constexpr std::string_view kInsertImageDataSql =
    "INSERT OR IGNORE INTO entry_data(entry_id, format, data) VALUES (?1, 'png', ?2), (?1, "
    "'thumb', ?3)";

// A missing source must be bound as NULL, not as empty text, or the COALESCE in the upserts would
// replace the stored source.
void bind_source(db::Statement& statement, int index, const std::optional<std::string>& source) {
  if (source) {
    statement.bind(index, std::string_view(*source));
  } else {
    statement.bind_null(index);
  }
}

// Runs an upsert … RETURNING id and reads the id.
Result<std::int64_t> returned_id(db::Statement& statement) {
  auto row = statement.step();
  if (!row.ok()) return row.error();
  if (!*row) return MakeError("no row returned");
  // The id is read before the second step, because a column belongs to the row the statement
  // currently stands on.
  const std::int64_t id = statement.column_int64(0);
  auto done = statement.step();  // finish the statement so it can commit
  if (!done.ok()) return done.error();
  return id;
}

// What one capture's transaction wrote.
struct Stored {
  std::int64_t id = 0;
  db::CapturePrune pruned;
};

// Returns the row the text went to and what the prune did.
Result<Stored> store_text(db::Database& database, const std::string& text,
                                const RichForms& forms, const std::optional<std::string>& source,
                                const SecretPlan& secret, std::int64_t now_ms,
                                const db::RetentionLimits& limits) {
  // One bit for each form present: html and web without rtf give kFormatBitHtml | kFormatBitWeb.
  // The bits must match the entry_data rows written below, and both test whether the optional is
  // set, so a present but empty form counts in both places.
  const std::int64_t formats = (forms.html ? kFormatBitHtml : 0) | (forms.rtf ? kFormatBitRtf : 0) |
                               (forms.web ? kFormatBitWeb : 0);
  auto insert = database.prepare(kInsertTextSql);
  if (!insert.ok()) return insert.error();
  insert->bind(1, std::string_view(text))
      .bind(2, std::string_view(rich::text_fingerprint(text)))
      .bind(3, rich::char_count(text))
      .bind(4, rich::line_count(text))
      .bind(5, now_ms)
      .bind(7, formats);
  bind_source(*insert, 6, source);
  if (secret.kind) {
    insert->bind(8, secrets::secret_kind_id(*secret.kind));
  } else {
    insert->bind_null(8);
  }
  // With now_ms 1,000,000 and a lifetime of 10 minutes the row expires at 1,600,000. Each repeat
  // copy restarts the period. A secret that is kept has no lifetime, so its expiry is NULL.
  if (secret.kind && secret.lifetime_minutes) {
    insert->bind(9, now_ms + *secret.lifetime_minutes * kMillisecondsPerMinute);
  } else {
    insert->bind_null(9);
  }
  auto id = returned_id(*insert);
  if (!id.ok()) return id.error();

  // Clears the forms of an earlier copy before the new ones go in; otherwise a text copied again
  // as plain would still carry its old html. For a new row this deletes nothing.
  auto remove = database.prepare(kDeleteFormsSql);
  if (!remove.ok()) return remove.error();
  PELTA_RETURN_IF_ERROR(remove->bind(1, *id).run());

  // Holds pointers to the optionals so that the form bytes are not copied.
  const std::pair<const char*, const std::optional<std::vector<std::uint8_t>>*> keyed[] = {
      {"html", &forms.html}, {"rtf", &forms.rtf}, {"web", &forms.web}};
  for (const auto& [key, bytes] : keyed) {
    if (!*bytes) continue;
    auto add = database.prepare(kInsertFormSql);
    if (!add.ok()) return add.error();
    PELTA_RETURN_IF_ERROR(add->bind(1, *id)
                              .bind(2, std::string_view(key))
                              .bind_blob(3, (*bytes)->data(), (*bytes)->size())
                              .run());
  }
  // Pruning in the same transaction means a failed prune also undoes the capture.
  auto pruned = db::prune_in_capture(database, limits, now_ms);
  if (!pruned.ok()) return pruned.error();
  return Stored{*id, *pruned};
}

// Returns the row the image went to and what the prune did.
Result<Stored> store_image(db::Database& database, const rich::PreparedImage& image,
                                 const std::optional<std::string>& source, std::int64_t now_ms,
                                 const db::RetentionLimits& limits) {
  auto insert = database.prepare(kInsertImageSql);
  if (!insert.ok()) return insert.error();
  insert->bind(1, std::string_view(image.label))
      .bind(2, std::string_view(image.hash))
      .bind(3, now_ms)
      .bind(5, static_cast<std::int64_t>(image.width))
      .bind(6, static_cast<std::int64_t>(image.height))
      .bind(7, static_cast<std::int64_t>(image.png.size()));
  bind_source(*insert, 4, source);
  auto id = returned_id(*insert);
  if (!id.ok()) return id.error();

  auto data = database.prepare(kInsertImageDataSql);
  if (!data.ok()) return data.error();
  PELTA_RETURN_IF_ERROR(data->bind(1, *id)
                            .bind_blob(2, image.png.data(), image.png.size())
                            .bind_blob(3, image.thumb.data(), image.thumb.size())
                            .run());
  auto pruned = db::prune_in_capture(database, limits, now_ms);
  if (!pruned.ok()) return pruned.error();
  return Stored{*id, *pruned};
}

// Runs `store` in one transaction under the db lock and returns the row id
// it gives. Returns the database error text on failure (after rollback).
template <typename Store>
Result<std::int64_t> in_transaction(app::AppContext& ctx, Store&& store) {
  // The lock is held to the end, log truncation included. The clock is read after it is taken, so
  // a capture that had to wait is stamped when it writes, and the same instant serves the row, its
  // expiry and the prune.
  std::lock_guard lock(ctx.state.db_mutex);
  const std::int64_t now_ms = ctx.platform.clock.now_unix_ms();
  const db::RetentionLimits limits = app::retention_limits(ctx.state);
  db::Transaction transaction(*ctx.state.db);
  if (!transaction.begun().ok()) return transaction.begun().error();
  Result<Stored> stored = store(*ctx.state.db, now_ms, limits);
  if (!stored.ok()) return stored.error();
  // The steps below wait for the commit: a capture that fails sets no merge flag, and the log is
  // truncated only once the write transaction has ended.
  PELTA_RETURN_IF_ERROR(transaction.commit());
  if (stored->pruned.merge_owed) ctx.state.index_merge_owed = true;
  // Secure deletion overwrote the removed rows; older copies of their pages
  // may still be in the log.
  if (stored->pruned.removed > 0) db::truncate_wal(*ctx.state.db);
  return stored->id;
}

}  // namespace

// The kind is set for every detected secret, whatever the handling, so a kept secret is still
// marked in its row. Skip and a lifetime exclude each other, and text without a secret gets an
// empty plan.
SecretPlan plan_secret(std::string_view text, const db::Settings& settings) {
  SecretPlan plan;
  plan.kind = secrets::detect_secret(text);
  if (!plan.kind) return plan;
  switch (settings.secret_handling) {
    case db::SecretHandling::kSkip:
      plan.skip = true;
      break;
    case db::SecretHandling::kExpire:
      plan.lifetime_minutes = settings.secret_lifetime_minutes;
      break;
    case db::SecretHandling::kKeep:
      break;
  }
  return plan;
}

Result<std::optional<std::int64_t>> capture_text(app::AppContext& ctx, const std::string& text,
                                                 const RichForms& forms,
                                                 const std::optional<std::string>& source) {
  const SecretPlan secret = plan_secret(text, ctx.state.settings_snapshot());
  // A skipped secret is a success without an id, which callers must tell apart from an error.
  // Nothing is written and no event goes out.
  if (secret.skip) return std::optional<std::int64_t>();
  auto stored = in_transaction(
      ctx, [&](db::Database& database, std::int64_t now_ms, const db::RetentionLimits& limits) {
        return store_text(database, text, forms, source, secret, now_ms, limits);
      });
  if (!stored.ok()) {
    log_line("capture not saved: database error: " + stored.message());
    return MakeError("Database error: " + stored.message());
  }
  // By now the transaction is committed and the db lock released, so a listener that reads the
  // history at once finds the row.
  app::emit(ctx.platform.shell, app::kHistoryChanged);
  return std::optional<std::int64_t>(*stored);
}

Result<std::int64_t> capture_image(app::AppContext& ctx, rich::ClipboardImageKind kind,
                                   std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& source) {
  // Decoding and the thumbnail come before the lock, so a large picture does not hold up other
  // database work.
  rich::ImagePipelineResult prepared = rich::prepare_clipboard_image(kind, bytes);
  using Outcome = rich::ImagePipelineResult::Outcome;
  switch (prepared.outcome) {
    case Outcome::kReady:
      break;
    case Outcome::kDecodeFailed:
      // Refused while decoding, so there is no PNG size to report; nullopt selects the megapixel
      // wording of the notice.
      if (prepared.kind == rich::ImageErrorKind::kTooLarge) {
        report_oversized_image(ctx, std::nullopt);
        return MakeError("image too large");
      }
      log_line("image skipped: " + std::string(rich::image_error_text(prepared.kind)));
      return MakeError(std::string(rich::image_error_text(prepared.kind)));
    // Here the picture was decoded but its PNG is too big, so the notice can name the size.
    case Outcome::kStoredTooLarge:
      report_oversized_image(ctx, prepared.stored_bytes);
      return MakeError("image too large");
    case Outcome::kThumbnailFailed:
      log_line("image skipped: thumbnail failed: " +
               std::string(rich::image_error_text(prepared.kind)));
      return MakeError("thumbnail failed");
  }
  auto stored = in_transaction(
      ctx, [&](db::Database& database, std::int64_t now_ms, const db::RetentionLimits& limits) {
        return store_image(database, prepared.image, source, now_ms, limits);
      });
  if (!stored.ok()) {
    log_line("image not saved: database error: " + stored.message());
    return MakeError("Database error: " + stored.message());
  }
  app::emit(ctx.platform.shell, app::kHistoryChanged);
  return *stored;
}

namespace {

// `value` with `decimals` digits after a point, whatever the process's
// locale (GTK switches it to the user's, where "2,3" may be the custom).
std::string fixed_decimal(double value, int decimals) {
  char digits[64];
  // The error code is not checked because the buffer is ample: even the largest 64-bit unit count
  // gives only 14 digits, a point and one decimal.
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string oversized_text_notice(std::size_t units) {
  // Each unit counts as two bytes: 1,572,864 units make 3,145,728 bytes, shown as "3.0 MB".
  const std::string size = fixed_decimal(static_cast<double>(units) * 2.0 / kBytesPerMiB, 1);
  return std::string("Skipped a very large copy (") + size +
         " MB). Items over 1 million characters aren't saved.";
}

std::string oversized_image_notice(std::optional<std::size_t> png_bytes) {
  if (!png_bytes) return "Skipped a very large image. Images over 40 megapixels aren't saved.";
  // Whole megabytes of 1,048,576 bytes: 26,214,400 bytes are shown as "25 MB".
  const std::string size = fixed_decimal(static_cast<double>(*png_bytes) / kBytesPerMiB, 0);
  return std::string("Skipped a very large image (") + size +
         " MB). Images over 20 MB aren't saved.";
}

void report_oversized_text(app::AppContext& ctx, std::size_t units) {
  std::string notice = oversized_text_notice(units);
  // The log keeps the exact unit count, while the notice shows only the rounded size.
  log_line("capture skipped: too large (" + std::to_string(units) + " units)");
  app::set_notice(ctx, std::move(notice));
}

void report_oversized_image(app::AppContext& ctx, std::optional<std::size_t> png_bytes) {
  // A known size is logged as "Some(26214400)", and a picture refused before it had a PNG as
  // "None".
  const std::string size =
      png_bytes ? "Some(" + std::to_string(*png_bytes) + ")" : std::string("None");
  log_line("image skipped: too large (" + size + " bytes)");
  app::set_notice(ctx, oversized_image_notice(png_bytes));
}

}  // namespace pelta::capture
