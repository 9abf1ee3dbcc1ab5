// Placeholder expansion for snippets.
#include "transform/placeholders.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "rich/unicode_text.h"

namespace pelta::transform {
namespace {

// Fills the markers of a snippet with date, time and clipboard values in one pass. The values are
// prepared up front; each brace group is then compared with the markers and either replaced or
// passed over one brace at a time. Output goes through a bounded writer that counts UTF-16 units,
// and its first refusal ends the scan. The caret is noted as a byte offset during the scan and
// turned into key presses only at the end, when the text behind it is complete.
constexpr std::string_view kDate = "{date}";
constexpr std::string_view kTime = "{time}";
constexpr std::string_view kDateTime = "{datetime}";
constexpr std::string_view kWeekday = "{weekday}";
constexpr std::string_view kClipboard = "{clipboard}";
constexpr std::string_view kCursor = "{cursor}";
// A brace group longer than this is not compared at all, so a new marker of more than 11 bytes
// must raise it.
constexpr std::size_t kLongestMarker = kClipboard.size();

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string format_date(const LocalStamp& s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{s.year}, unsigned{s.month},
                unsigned{s.day});
  return buf;
}

std::string format_time(const LocalStamp& s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u", unsigned{s.hour}, unsigned{s.minute});
  return buf;
}

// The output of one expansion, refusing to grow past kMaxExpandedUnits.
class BoundedText {
 public:
  explicit BoundedText(std::string& out) : out_(out) {}
  // Appends `piece` of `units` units; false (and nothing appended) when
  // that would pass the limit.
  bool append(std::string_view piece, std::uint64_t units) {
    if (units_ + units > kMaxExpandedUnits) return false;
    units_ += units;
    out_.append(piece);
    return true;
  }
  bool append(std::string_view piece) { return append(piece, rich::count_utf16_units(piece)); }

 private:
  std::string& out_;
  std::uint64_t units_ = 0;
};

}  // namespace

LocalStamp local_stamp_at(std::int64_t unix_ms) {
  std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  LocalStamp stamp;
  // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and
  // 1.
  stamp.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
  stamp.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
  stamp.day = static_cast<std::uint8_t>(tm.tm_mday);
  stamp.hour = static_cast<std::uint8_t>(tm.tm_hour);
  stamp.minute = static_cast<std::uint8_t>(tm.tm_min);
  stamp.weekday = static_cast<std::uint8_t>(tm.tm_wday);
  return stamp;
}

bool needs_expansion(std::string_view text) {
  for (std::string_view marker : {kDate, kTime, kDateTime, kWeekday, kClipboard, kCursor}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

Expansion expand_placeholders(std::string_view text, const LocalStamp& stamp,
                              const ClipboardTextReader& read_clipboard_text) {
  const std::string date = format_date(stamp);
  const std::string time = format_time(stamp);
  const std::string datetime = date + " " + time;
  // A weekday outside 0 to 6 gives an empty name, so the marker then simply disappears.
  const std::string_view weekday =
      stamp.weekday < kWeekdayNames.size() ? kWeekdayNames[stamp.weekday] : std::string_view();
  std::string clipboard;
  // Calling an empty std::function throws; without a reader the marker is replaced by nothing.
  if (text.find(kClipboard) != std::string_view::npos && read_clipboard_text) {
    clipboard = read_clipboard_text();
  }

  // Counted once here, so repeated markers don't measure a large clipboard text again.
  const std::uint64_t clipboard_units = rich::count_utf16_units(clipboard);

  Expansion result;
  std::string& out = result.text;
  out.reserve(text.size());
  BoundedText bounded(out);
  bool fits = true;
  std::size_t caret = std::string::npos;
  std::size_t pos = 0;
  // The first "}" at or after the current "{"; kept across candidates so
  // that a long run of "{" does not rescan the text for each one.
  std::size_t close = 0;
  bool close_known = false;
  while (fits && pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) {
      fits = bounded.append(text.substr(pos));
      break;
    }
    fits = bounded.append(text.substr(pos, open - pos));
    if (!close_known || close < open) {
      close = text.find('}', open);
      close_known = true;
    }
    // With no "}" left, no later "{" can form a marker either, so the rest is copied as it stands.
    if (close == std::string_view::npos) {
      fits = fits && bounded.append(text.substr(open));
      break;
    }
    const std::string_view candidate = text.substr(open, close - open + 1);
    bool matched = candidate.size() <= kLongestMarker;
    if (!matched) {
    } else if (candidate == kDate) {
      fits = fits && bounded.append(date);
    } else if (candidate == kTime) {
      fits = fits && bounded.append(time);
    } else if (candidate == kDateTime) {
      fits = fits && bounded.append(datetime);
    } else if (candidate == kWeekday) {
      fits = fits && bounded.append(weekday);
    } else if (candidate == kClipboard) {
      fits = fits && bounded.append(clipboard, clipboard_units);
    } else if (candidate == kCursor) {
      // The offset is into the output, not the snippet. Later cursor markers are removed but don't
      // move the caret.
      if (caret == std::string::npos) caret = out.size();
    } else {
      matched = false;
    }
    if (matched) {
      pos = close + 1;
    } else {
      // Only the brace is consumed. In "{{date}" the group from 0 to 6 fails, "{" is written, and
      // the scan resumes at 1, where the same closing brace completes "{date}".
      fits = fits && bounded.append("{", 1);
      pos = open + 1;
    }
  }
  if (!fits) {
    result.text.clear();
    result.text.shrink_to_fit();
    result.too_large = true;
    return result;
  }

  if (caret != std::string::npos) {
    const std::string_view tail = std::string_view(out).substr(caret);
    // For a tail of "A\r\nB" four scalars are counted and the one pair takes off one, giving 3
    // steps.
    std::uint64_t steps = rich::count_scalars(tail);
    for (std::size_t at = tail.find("\r\n"); at != std::string_view::npos;
         at = tail.find("\r\n", at + 2)) {
      --steps;
    }
    result.caret_steps = steps;
  }
  return result;
}

}  // namespace pelta::transform
