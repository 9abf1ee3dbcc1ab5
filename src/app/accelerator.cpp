// Parsing of accelerator texts into a modifier set and a virtual key, and
// writing an accelerator back as text.
#include "app/accelerator.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelta::app {
namespace {

// Turns text such as "Ctrl+Shift+V" into modifier bits plus one virtual key, and turns such a pair
// back into text. Parsing cuts the text at each "+", trims and lowers every token, then looks it
// up as a modifier first and as a key second. Formatting walks the same key table in the other
// direction, so the order of its rows decides which spelling is written. The tables are constant
// and the functions share no changing state, so calls may come in any order.
struct NamedModifier {
  std::string_view name;
  std::uint32_t bit;
};

// Names here must be in lower case, because modifier_bit compares them exactly with a token that
// is already lowered. Several names share one bit, which is why "Ctrl+Control+V" counts as a
// repeated modifier.
constexpr std::array<NamedModifier, 12> kModifierNames = {{
    {"commandorcontrol", platform::kModControl},
    {"cmdorctrl", platform::kModControl},
    {"control", platform::kModControl},
    {"ctrl", platform::kModControl},
    {"alt", platform::kModAlt},
    {"option", platform::kModAlt},
    {"shift", platform::kModShift},
    {"super", platform::kModSuper},
    {"meta", platform::kModSuper},
    {"win", platform::kModSuper},
    {"command", platform::kModSuper},
    {"cmd", platform::kModSuper},
}};

// How format_accelerator writes each modifier, in the order it writes them.
constexpr std::pair<std::uint32_t, std::string_view> kModifierSpellings[] = {
    {platform::kModControl, "Control"},
    {platform::kModAlt, "Alt"},
    {platform::kModShift, "Shift"},
    {platform::kModSuper, "Super"},
};

struct NamedKey {
  std::string_view name;  // as written by format_accelerator; matched in any case
  platform::VirtualKey virtual_key;
};

// Named keys other than letters, digits, numpad digits and function keys.
// The first name of a virtual key is its canonical name (the DOM key code
// where the grammar has it, as the settings window records keys).
constexpr std::array<NamedKey, 71> kKeyNames = {{
    {"Space", 0x20},
    {"Enter", 0x0D},
    {"Return", 0x0D},
    {"Tab", 0x09},
    {"Escape", 0x1B},
    {"Esc", 0x1B},
    {"Backspace", 0x08},
    {"Delete", 0x2E},
    {"Del", 0x2E},
    {"Insert", 0x2D},
    {"Ins", 0x2D},
    {"Home", 0x24},
    {"End", 0x23},
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"ArrowLeft", 0x25},
    {"Left", 0x25},
    {"ArrowUp", 0x26},
    {"Up", 0x26},
    {"ArrowRight", 0x27},
    {"Right", 0x27},
    {"ArrowDown", 0x28},
    {"Down", 0x28},
    {"PrintScreen", 0x2C},
    {"Pause", 0x13},
    {"CapsLock", 0x14},
    {"NumLock", 0x90},
    {"ScrollLock", 0x91},
    {"Semicolon", 0xBA},
    {";", 0xBA},
    {"Equal", 0xBB},
    {"=", 0xBB},
    {"Plus", 0xBB},
    {"Comma", 0xBC},
    {",", 0xBC},
    {"Minus", 0xBD},
    {"-", 0xBD},
    {"Period", 0xBE},
    {".", 0xBE},
    {"Slash", 0xBF},
    {"/", 0xBF},
    {"Backquote", 0xC0},
    {"`", 0xC0},
    {"BracketLeft", 0xDB},
    {"[", 0xDB},
    {"Backslash", 0xDC},
    {"\\", 0xDC},
    {"BracketRight", 0xDD},
    {"]", 0xDD},
    {"Quote", 0xDE},
    {"'", 0xDE},
    {"NumpadMultiply", 0x6A},
    {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    {"AudioVolumeMute", 0xAD},
    {"VolumeMute", 0xAD},
    {"AudioVolumeDown", 0xAE},
    {"VolumeDown", 0xAE},
    {"AudioVolumeUp", 0xAF},
    {"VolumeUp", 0xAF},
    {"MediaNextTrack", 0xB0},
    {"MediaPreviousTrack", 0xB1},
    {"MediaPrevTrack", 0xB1},
    {"MediaStop", 0xB2},
    {"MediaPlayPause", 0xB3},
    {"ContextMenu", 0x5D},
    {"Apps", 0x5D},
    {"Sleep", 0x5F},
    {"Help", 0x2F},
}};

// Function keys have consecutive codes, so F24 is 0x70 + 23 = 0x87.
constexpr platform::VirtualKey kVirtualKeyF1 = 0x70;
constexpr int kHighestFunctionKey = 24;
constexpr platform::VirtualKey kVirtualKeyNumpad0 = 0x60;

std::string lower(std::string_view text) {
  std::string out(text);
  // ASCII only: key names are ASCII, and the locale must not change them.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text, not a copy, so it lives only as long as that text.
// Text of nothing but white space gives an empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::optional<std::uint32_t> modifier_bit(std::string_view lowered) {
  for (const auto& m : kModifierNames) {
    if (m.name == lowered) return m.bit;
  }
  return std::nullopt;
}

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses "1".."24" without leading zeros.
std::optional<int> small_number(std::string_view digits) {
  // The two-digit limit keeps the value below 100, so the sum cannot overflow. Refusing a leading
  // zero also refuses "0" itself, and makes "f05" no key name.
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Expects a lowered name. The fixed patterns are tried before the table, and their exact lengths
// keep them apart: "f" is the letter, while "f5" reaches the function key branch.
std::optional<platform::VirtualKey> key_code(std::string_view lowered) {
  if (lowered.size() == 1 && is_letter(lowered[0])) {
    // Virtual keys of letters equal the upper-case ASCII codes, so "v" gives 'A' + 21 = 0x56.
    return static_cast<platform::VirtualKey>('A' + (lowered[0] - 'a'));
  }
  if (lowered.size() == 1 && is_digit(lowered[0]))
    return static_cast<platform::VirtualKey>(lowered[0]);
  if (lowered.size() == 4 && lowered.starts_with("key") && is_letter(lowered[3])) {
    return static_cast<platform::VirtualKey>('A' + (lowered[3] - 'a'));
  }
  if (lowered.size() == 6 && lowered.starts_with("digit") && is_digit(lowered[5])) {
    return static_cast<platform::VirtualKey>(lowered[5]);
  }
  if (lowered.size() == 7 && lowered.starts_with("numpad") && is_digit(lowered[6])) {
    return static_cast<platform::VirtualKey>(kVirtualKeyNumpad0 + (lowered[6] - '0'));
  }
  // A number that is refused or out of range falls through to the table, which has no such name,
  // so "f25" ends as no key.
  if (lowered.size() >= 2 && lowered[0] == 'f') {
    const auto n = small_number(lowered.substr(1));
    if (n && *n >= 1 && *n <= kHighestFunctionKey) {
      return static_cast<platform::VirtualKey>(kVirtualKeyF1 + (*n - 1));
    }
  }
  for (const auto& k : kKeyNames) {
    // The table keeps the spelling used for output, so each name is lowered before it is compared.
    if (lower(k.name) == lowered) return k.virtual_key;
  }
  return std::nullopt;
}

Error grammar_error(std::string message) { return Error{std::move(message)}; }

std::string quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

}  // namespace

// Repeats by hand the patterns key_code accepts, so a pattern added there must be added here too;
// names added to the table are picked up by the last loop.
std::vector<std::string> accelerator_key_names() {
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'z'; ++c) {
    names.emplace_back(1, c);
    names.push_back(std::string("key") + c);
  }
  for (char c = '0'; c <= '9'; ++c) {
    names.emplace_back(1, c);
    names.push_back(std::string("digit") + c);
    names.push_back(std::string("numpad") + c);
  }
  // Appending (not "f" + to_string) keeps GCC 12's -O3 -Wrestrict false
  // positive out of release builds.
  for (int n = 1; n <= kHighestFunctionKey; ++n)
    names.push_back(std::string("f").append(std::to_string(n)));
  for (const auto& k : kKeyNames) names.push_back(lower(k.name));
  return names;
}

std::optional<std::string> format_accelerator(const platform::Accelerator& accelerator) {
  const platform::VirtualKey vk = accelerator.key;
  std::string key;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    key = std::string(1, static_cast<char>(vk));
  } else if (vk >= kVirtualKeyNumpad0 && vk < kVirtualKeyNumpad0 + 10) {
    key = std::string("Numpad").append(1, static_cast<char>('0' + (vk - kVirtualKeyNumpad0)));
  } else if (vk >= kVirtualKeyF1 && vk < kVirtualKeyF1 + kHighestFunctionKey) {
    // Code 0x74 gives 0x74 - 0x70 + 1 = 5, written as "F5".
    key = std::string("F").append(std::to_string(vk - kVirtualKeyF1 + 1));
  } else {
    // Stops at the first row with this code: 0xBB is written "Equal", never "=" or "Plus".
    for (const auto& k : kKeyNames) {
      if (k.virtual_key == vk) {
        key = k.name;
        break;
      }
    }
  }
  if (key.empty()) return std::nullopt;
  std::string text;
  for (const auto& [bit, name] : kModifierSpellings) {
    // Each modifier brings its own trailing "+", so the key can be appended directly and a key
    // without modifiers gets no separator.
    if (accelerator.modifiers & bit) text.append(name).append("+");
  }
  return text + key;
}

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
  if (trim(text).empty()) return grammar_error("The shortcut is empty.");

  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // A "+" at the very end leaves one more, empty token, since the search then starts at the end of
  // the text. So "Ctrl++" is refused, and the plus key has to be written "Plus".
  while (true) {
    const auto plus = text.find('+', start);
    tokens.push_back(
        trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  platform::Accelerator result;
  // Keeps the key as the user typed it, for the messages below, and doubles as the mark that a key
  // was already seen.
  std::optional<std::string_view> key_token;
  for (const auto token : tokens) {
    if (token.empty()) {
      return grammar_error("A “+” must stand between two names.");
    }
    const std::string lowered = lower(token);
    if (const auto bit = modifier_bit(lowered)) {
      if (key_token) {
        return grammar_error("The modifier " + quoted(token) + " comes after the key " +
                             quoted(*key_token) + "; modifiers go first.");
      }
      // Tests the bit rather than the spelling, so two different names of one modifier are also
      // refused.
      if (result.modifiers & *bit) {
        return grammar_error("The modifier " + quoted(token) + " is given twice.");
      }
      result.modifiers |= *bit;
      continue;
    }
    const auto code = key_code(lowered);
    // Checked before the second-key test, so "A+Foo" reports the unknown name and not two keys.
    if (!code) return grammar_error(quoted(token) + " is not a key or modifier name.");
    if (key_token) {
      return grammar_error("Only one key may follow the modifiers, but " + quoted(*key_token) +
                           " and " + quoted(token) + " are both keys.");
    }
    key_token = token;
    result.key = *code;
  }
  // Reached with modifiers alone, such as "Ctrl+Shift". The opposite case, a lone key such as
  // "F5", is accepted.
  if (!key_token) return grammar_error("A key must follow the modifiers.");
  return result;
}

}  // namespace pelta::app
