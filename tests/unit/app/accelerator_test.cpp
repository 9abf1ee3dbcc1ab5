// The accelerator grammar and the hotkey texts built on it.
#include "app/accelerator.h"

#include <gtest/gtest.h>

#include <string>

#include "app/hotkey.h"

namespace pelta::app {
namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;
using platform::kModSuper;

struct Accepted {
  const char* text;
  std::uint32_t modifiers;
  platform::VirtualKey key;
};

TEST(ParseHotkey, AcceptsTheNamesOfTheGrammar) {
  const Accepted cases[] = {
      {"CommandOrControl+Shift+V", kModControl | kModShift, 'V'},
      {"CmdOrCtrl+Alt+KeyK", kModControl | kModAlt, 'K'},
      {"Control+Digit5", kModControl, '5'},
      {"ctrl+option+7", kModControl | kModAlt, '7'},
      {"Super+Space", kModSuper, 0x20},
      {"Meta+Enter", kModSuper, 0x0D},
      {"Win+Tab", kModSuper, 0x09},
      {"Command+F1", kModSuper, 0x70},
      {"Cmd+Shift+F24", kModSuper | kModShift, 0x87},
      {"Alt+F12", kModAlt, 0x7B},
      {"Shift+V", kModShift, 'V'},
      {"Alt+Up", kModAlt, 0x26},
      {"Alt+ArrowDown", kModAlt, 0x28},
      {"Alt+Left", kModAlt, 0x25},
      {"Alt+ArrowRight", kModAlt, 0x27},
      {"Ctrl+Escape", kModControl, 0x1B},
      {"Ctrl+PageDown", kModControl, 0x22},
      {"Ctrl+Backspace", kModControl, 0x08},
      {"Ctrl+Delete", kModControl, 0x2E},
      {"Ctrl+Home", kModControl, 0x24},
      {"Ctrl+Numpad3", kModControl, 0x63},
      {"Ctrl+Plus", kModControl, 0xBB},
      {"Ctrl+-", kModControl, 0xBD},
      {"Ctrl+/", kModControl, 0xBF},
      {"Ctrl+BracketLeft", kModControl, 0xDB},
      {" Alt + V ", kModAlt, 'V'},
      {"Ctrl+Alt+Shift+Win+Z", kModControl | kModAlt | kModShift | kModSuper, 'Z'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_hotkey(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key, c.key);
  }
}

struct Refused {
  const char* text;
  std::string message;
};

TEST(ParseHotkey, RefusesWithTheReason) {
  const std::string kModifierNeeded =
      "Shortcuts need at least one modifier (Ctrl, Alt, Shift or Win).";
  const Refused cases[] = {
      {"V", kModifierNeeded},
      {"F5", kModifierNeeded},
      {"", "“” isn't a valid shortcut: The shortcut is empty."},
      {"Ctrl+Foo", "“Ctrl+Foo” isn't a valid shortcut: “Foo” is not a key or modifier name."},
      {"Ctrl+F25", "“Ctrl+F25” isn't a valid shortcut: “F25” is not a key or modifier name."},
      {"Ctrl+F0", "“Ctrl+F0” isn't a valid shortcut: “F0” is not a key or modifier name."},
      {"Ctrl+KeyAB", "“Ctrl+KeyAB” isn't a valid shortcut: “KeyAB” is not a key or modifier name."},
      {"Ctrl+Shift", "“Ctrl+Shift” isn't a valid shortcut: A key must follow the modifiers."},
      {"Ctrl++V", "“Ctrl++V” isn't a valid shortcut: A “+” must stand between two names."},
      {"Ctrl+V+", "“Ctrl+V+” isn't a valid shortcut: A “+” must stand between two names."},
      {"Ctrl+A+B",
       "“Ctrl+A+B” isn't a valid shortcut: Only one key may follow the modifiers, but “A” and "
       "“B” are both keys."},
      {"V+Ctrl",
       "“V+Ctrl” isn't a valid shortcut: The modifier “Ctrl” comes after the key “V”; modifiers "
       "go first."},
      {"Ctrl+Control+V",
       "“Ctrl+Control+V” isn't a valid shortcut: The modifier “Control” is given twice."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_hotkey(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.message(), c.message);
  }
}

}  // namespace
}  // namespace pelta::app
