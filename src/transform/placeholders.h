// Snippet placeholders: "{date}", "{time}", "{datetime}", "{weekday}",
// "{clipboard}" and "{cursor}", filled in at paste time. Pure apart from
// the clipboard read, which is injected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rich/text_prepare.h"

namespace pelta::transform {

// The local wall-clock time of one paste (seconds are not used).
struct LocalStamp {
  std::uint16_t year = 0;
  std::uint8_t month = 0;  // 1–12
  std::uint8_t day = 0;
  std::uint8_t hour = 0;  // 0–23
  std::uint8_t minute = 0;
  std::uint8_t weekday = 0;  // 0 = Sunday … 6 = Saturday
};

// The local time of `unix_ms` in the process's time zone.
LocalStamp local_stamp_at(std::int64_t unix_ms);

// The most UTF-16 units an expanded snippet may hold: the capture limit,
// so what is pasted could also be recorded.
inline constexpr std::uint64_t kMaxExpandedUnits = rich::kMaxTextUnits;

struct Expansion {
  // Empty when the expansion stopped at kMaxExpandedUnits.
  std::string text;
  // The filled-in text would exceed kMaxExpandedUnits (many "{clipboard}"
  // markers and a large clipboard text); expansion stopped there.
  bool too_large = false;
  // Left-arrow presses that bring the caret back to the first "{cursor}";
  // scalar values after it, a "\r\n" pair counting once. 0 without marker.
  std::uint64_t caret_steps = 0;
};

// Reads the clipboard's Unicode text as UTF-8; empty when it is absent,
// too large or the clipboard stays busy. Called at most once per expansion.
using ClipboardTextReader = std::function<std::string()>;

// True iff the text contains any of the six markers (plain substrings).
bool needs_expansion(std::string_view text);

// Replaces the markers scanning left to right; values are never rescanned,
// unknown or unclosed brace groups stay verbatim, and a marker may start
// inside a failed candidate ("{{date}" gives "{" + the date). The clipboard
// is read only when "{clipboard}" occurs. Runs in time linear in the
// input and output, and stops with `too_large` instead of building more
// than kMaxExpandedUnits units.
Expansion expand_placeholders(std::string_view text, const LocalStamp& stamp,
                              const ClipboardTextReader& read_clipboard_text);

}  // namespace pelta::transform
