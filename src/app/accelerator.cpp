// Parsing of accelerator texts into a modifier set and a virtual key.
#include "app/accelerator.h"

#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace pelta::app {
namespace {

struct NamedModifier {
  std::string_view name;
  std::uint32_t bit;
};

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

struct NamedKey {
  std::string_view name;  // lower case
  platform::VirtualKey virtual_key;
};

// Named keys other than letters, digits and function keys. The first name of
// a virtual key is its canonical name.
constexpr std::array<NamedKey, 71> kKeyNames = {{
    {"space", 0x20},
    {"enter", 0x0D},
    {"return", 0x0D},
    {"tab", 0x09},
    {"escape", 0x1B},
    {"esc", 0x1B},
    {"backspace", 0x08},
    {"delete", 0x2E},
    {"del", 0x2E},
    {"insert", 0x2D},
    {"ins", 0x2D},
    {"home", 0x24},
    {"end", 0x23},
    {"pageup", 0x21},
    {"pagedown", 0x22},
    {"left", 0x25},
    {"arrowleft", 0x25},
    {"up", 0x26},
    {"arrowup", 0x26},
    {"right", 0x27},
    {"arrowright", 0x27},
    {"down", 0x28},
    {"arrowdown", 0x28},
    {"printscreen", 0x2C},
    {"pause", 0x13},
    {"capslock", 0x14},
    {"numlock", 0x90},
    {"scrolllock", 0x91},
    {"semicolon", 0xBA},
    {";", 0xBA},
    {"equal", 0xBB},
    {"=", 0xBB},
    {"plus", 0xBB},
    {"comma", 0xBC},
    {",", 0xBC},
    {"minus", 0xBD},
    {"-", 0xBD},
    {"period", 0xBE},
    {".", 0xBE},
    {"slash", 0xBF},
    {"/", 0xBF},
    {"backquote", 0xC0},
    {"`", 0xC0},
    {"bracketleft", 0xDB},
    {"[", 0xDB},
    {"backslash", 0xDC},
    {"\\", 0xDC},
    {"bracketright", 0xDD},
    {"]", 0xDD},
    {"quote", 0xDE},
    {"'", 0xDE},
    {"numpadmultiply", 0x6A},
    {"numpadadd", 0x6B},
    {"numpadsubtract", 0x6D},
    {"numpaddecimal", 0x6E},
    {"numpaddivide", 0x6F},
    {"volumemute", 0xAD},
    {"audiovolumemute", 0xAD},
    {"volumedown", 0xAE},
    {"audiovolumedown", 0xAE},
    {"volumeup", 0xAF},
    {"audiovolumeup", 0xAF},
    {"medianexttrack", 0xB0},
    {"mediaprevioustrack", 0xB1},
    {"mediaprevtrack", 0xB1},
    {"mediastop", 0xB2},
    {"mediaplaypause", 0xB3},
    {"contextmenu", 0x5D},
    {"apps", 0x5D},
    {"sleep", 0x5F},
    {"help", 0x2F},
}};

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
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<platform::VirtualKey> key_code(std::string_view lowered) {
  if (lowered.size() == 1 && is_letter(lowered[0])) {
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
  if (lowered.size() >= 2 && lowered[0] == 'f') {
    const auto n = small_number(lowered.substr(1));
    if (n && *n >= 1 && *n <= kHighestFunctionKey) {
      return static_cast<platform::VirtualKey>(kVirtualKeyF1 + (*n - 1));
    }
  }
  for (const auto& k : kKeyNames) {
    if (k.name == lowered) return k.virtual_key;
  }
  return std::nullopt;
}

Error grammar_error(std::string message) { return Error{std::move(message)}; }

std::string quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

}  // namespace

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
  for (const auto& k : kKeyNames) names.emplace_back(k.name);
  return names;
}

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
  if (trim(text).empty()) return grammar_error("The shortcut is empty.");

  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (true) {
    const auto plus = text.find('+', start);
    tokens.push_back(
        trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  platform::Accelerator result;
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
      if (result.modifiers & *bit) {
        return grammar_error("The modifier " + quoted(token) + " is given twice.");
      }
      result.modifiers |= *bit;
      continue;
    }
    const auto code = key_code(lowered);
    if (!code) return grammar_error(quoted(token) + " is not a key or modifier name.");
    if (key_token) {
      return grammar_error("Only one key may follow the modifiers, but " + quoted(*key_token) +
                           " and " + quoted(token) + " are both keys.");
    }
    key_token = token;
    result.key = *code;
  }
  if (!key_token) return grammar_error("A key must follow the modifiers.");
  return result;
}

}  // namespace pelta::app
