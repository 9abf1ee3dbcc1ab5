// Accelerator texts ("CommandOrControl+Shift+V"): the grammar of modifier
// and key names joined by "+", parsed into the modifier bits and the one
// virtual key of the Hotkeys port, and written back from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace pelta::app {

// Parses an accelerator text. Tokens are separated by "+" and may carry
// white space around them; names are matched without regard to case.
// Modifiers: CommandOrControl, CmdOrCtrl, Control, Ctrl (Ctrl); Alt, Option
// (Alt); Shift; Super, Meta, Win, Command, Cmd (Win). Keys: A-Z, 0-9, KeyA-KeyZ,
// Digit0-Digit9, F1-F24, the arrows (Up or ArrowUp, …), Space, Enter, Tab,
// Escape, Backspace, Delete, Insert, Home, End, PageUp, PageDown, the
// punctuation keys by name or character, the numpad keys and a few media keys.
// Every modifier comes before the one key. The error is the grammar's own
// reason, a sentence such as "“Foo” is not a key or modifier name.".
Result<platform::Accelerator> parse_accelerator(std::string_view text);

// Every key name parse_accelerator accepts, in lower case ("a", "keya",
// "digit0", "f24", "numpad7", "printscreen", …), so a desktop's key table
// can be held to the grammar.
std::vector<std::string> accelerator_key_names();

// The text of `accelerator` that parse_accelerator reads back to it:
// modifiers first as Control, Alt, Shift, Super, then the key's canonical
// name ("Control+Alt+V", "Super+F5", "Shift+ArrowUp", "Alt+Numpad7").
// Nothing when the grammar has no name for the key.
std::optional<std::string> format_accelerator(const platform::Accelerator& accelerator);

}  // namespace pelta::app
