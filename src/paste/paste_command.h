// The command "paste": loads a history entry or snippet, prepares its text
// (placeholders, transform) or image, writes it to the clipboard, records
// the use and, in paste mode, delivers it into the window that was in front
// when the popup opened.
//
// Threading: runs on a command worker. Takes the db lock twice (load, use
// record) and the paste-target lock once, each briefly; none is held during
// the clipboard write, the keystrokes or an emit.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "paste/paste_keys.h"
#include "state/context.h"
#include "transform/transforms.h"

namespace pelta::paste {

inline constexpr const char* kMonitorNotRunningError = "The clipboard monitor isn't running.";
inline constexpr const char* kItemGoneError = "That item no longer exists.";
inline constexpr const char* kImageTransformError = "Paste as… works on text, not images.";
inline constexpr const char* kNothingLeftError = "Nothing is left to paste after that change.";
inline constexpr const char* kExpandedTooLargeError =
    "Snippet text is too large once its placeholders are filled in.";

enum class ItemKind { kEntry, kSnippet };
enum class PasteMode { kPaste, kCopy };

// The front end's names of the values, in the order of the enums; the
// "paste" command takes exactly these.
inline constexpr std::array<std::string_view, 2> kItemKindNames = {"entry", "snippet"};
inline constexpr std::array<std::string_view, 2> kPasteModeNames = {"paste", "copy"};

struct PasteRequest {
  ItemKind kind = ItemKind::kEntry;
  std::int64_t id = 0;
  PasteMode mode = PasteMode::kPaste;
  std::optional<transform::Transform> transform;
};

struct PasteOutcome {
  enum class Status { kPasted, kCopiedOnly, kCopied };
  Status status = Status::kCopied;
  std::string reason;                     // kCopiedOnly
  std::optional<std::string> target_app;  // kPasted, kCopiedOnly
  // kCopiedOnly: the keys that paste it by hand in the target (kNone: no
  // key does, and the reason says how).
  PasteKey manual_key = PasteKey::kCtrlV;
  bool operator==(const PasteOutcome&) const = default;
};

// {"status":"pasted","targetApp":…}, {"status":"copiedOnly","reason":…,
// "targetApp":…,"pasteKeys":"Ctrl+V"|"Ctrl+Shift+V"|null} or
// {"status":"copied"}.
nlohmann::ordered_json to_json(const PasteOutcome& outcome);

// Runs the command. Errors are the user-facing texts above, "Couldn't read
// the saved image: …", "Couldn't copy: …" or "Database error: …".
Result<PasteOutcome> run_paste(app::AppContext& ctx, const PasteRequest& request);

}  // namespace pelta::paste
