// The clipboard access routines every clipboard user shares (capture, the
// clipboard writer, the "{clipboard}" placeholder): opening with retries,
// the named formats, presence tests and bounded reads of one format.
//
// Threading: callable from any thread. A ClipboardSession belongs to the
// thread that opened it; no lock may be held while one is open.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"

namespace pelta::capture {

// Names of the registered formats the program reads or writes.
inline constexpr std::string_view kFormatExcludeFromMonitor =
    "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view kFormatViewerIgnore = "Clipboard Viewer Ignore";
inline constexpr std::string_view kFormatCanIncludeInHistory = "CanIncludeInClipboardHistory";
inline constexpr std::string_view kFormatHtml = "HTML Format";
inline constexpr std::string_view kFormatRtf = "Rich Text Format";
inline constexpr std::string_view kFormatWebCustom = "Chromium Web Custom MIME Data Format";
inline constexpr std::string_view kFormatPng = "PNG";

// Open attempts: one at once, then one after each of these sleeps
// (7 attempts over 315 ms).
inline constexpr std::array<std::chrono::milliseconds, 6> kOpenRetryDelays = {
    std::chrono::milliseconds(5),  std::chrono::milliseconds(10), std::chrono::milliseconds(20),
    std::chrono::milliseconds(40), std::chrono::milliseconds(80), std::chrono::milliseconds(160)};

// Largest CF_UNICODETEXT block that is read (1,048,576 units, a terminator
// and a little slack for odd sizes).
inline constexpr std::size_t kMaxTextBlockBytes = 2'097'155;

// Text shown for a clipboard held by another application.
inline constexpr std::string_view kClipboardBusyText =
    "the clipboard is in use by another application";

// Why a clipboard routine failed.
struct ClipboardError {
  enum class Kind { kBusy, kOther };
  Kind kind = Kind::kBusy;
  std::string system_text;  // kOther only

  static ClipboardError Busy() { return {Kind::kBusy, {}}; }
  static ClipboardError Other(std::string text) { return {Kind::kOther, std::move(text)}; }
  // "the clipboard is in use by another application" or
  // "clipboard error: " + the system text.
  std::string text() const;
};

// An open clipboard; closes it when destroyed (on every path). Move-only.
class ClipboardSession {
 public:
  explicit ClipboardSession(platform::Clipboard& clipboard) : clipboard_(&clipboard) {}
  ClipboardSession(ClipboardSession&& other) noexcept
      : clipboard_(std::exchange(other.clipboard_, nullptr)) {}
  ClipboardSession& operator=(ClipboardSession&&) = delete;
  ClipboardSession(const ClipboardSession&) = delete;
  ~ClipboardSession() { close(); }

  platform::Clipboard& clipboard() { return *clipboard_; }
  // Closes now; later calls do nothing.
  void close() {
    if (clipboard_ != nullptr) std::exchange(clipboard_, nullptr)->close();
  }

 private:
  platform::Clipboard* clipboard_;
};

// Opens the clipboard with `owner` as the session's window: up to 7
// attempts, sleeping kOpenRetryDelays through `clock` between them.
// Nothing means busy (ClipboardError::Busy()).
std::optional<ClipboardSession> open_clipboard_with_retry(platform::Clipboard& clipboard,
                                                          platform::Clock& clock,
                                                          platform::WindowId owner);

// The id of a named format (0 when registration failed). The backend keeps
// one id per name for the life of the process.
platform::FormatId registered_format(platform::Clipboard& clipboard, std::string_view name);

// False for format 0; otherwise whether the clipboard offers it (no open
// session needed).
bool format_available(platform::Clipboard& clipboard, platform::FormatId format);

// REQUIRES: an open session. Bounded read of one format (0 is absent).
platform::FormatRead read_format_bytes(platform::Clipboard& clipboard, platform::FormatId format,
                                       std::size_t max_bytes);

// The clipboard's Unicode text.
struct TextRead {
  enum class Kind { kAbsent, kTooLarge, kText, kBusy };
  Kind kind = Kind::kAbsent;
  std::size_t units = 0;  // the unit count (block size ÷ 2 for kTooLarge)
  std::u16string text;    // kText: the units before the first zero unit
};

// REQUIRES: an open session. Reads CF_UNICODETEXT: kTooLarge (nothing
// copied) when the block exceeds kMaxTextBlockBytes; otherwise the units
// before the first zero unit, or all whole units when there is none.
TextRead read_clipboard_text(platform::Clipboard& clipboard);

}  // namespace pelta::capture
