// The accelerator grammar and the hotkey texts built on it.
#include "app/accelerator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "app/hotkey.h"
#include "platform/key_symbols.h"

namespace pelta::app {
namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;
using platform::kModSuper;

// Checks the shortcut grammar in both directions, mostly with tables of cases run through one
// loop. Text goes through parse_hotkey, which must yield the expected modifiers and key or the
// exact refusal message, and parsed keys are then looked up in the desktop's keysym table. The
// last tests write accelerators back as text and parse that again. Two of the loops take their
// keys from accelerator_key_names, so a key added to that list is tested without a new row here.
struct Accepted {
  const char* text;
  std::uint32_t modifiers;
  platform::VirtualKey key;
};

TEST(ParseHotkey, AcceptsTheNamesOfTheGrammar) {
  // Several spellings lead to one value: "Command" and "Cmd" alone mean Super, while
  // "CommandOrControl" and "CmdOrCtrl" mean Control. Case and spaces around a name do not matter.
  // Letters and digits use their character as key code, and function keys count up from F1 at
  // 0x70, so F24 is 0x70 + 23 = 0x87.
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
    // An ASSERT ends the whole test at the first refused text, which keeps the lines below from
    // reading a result that holds no value.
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
  // Expected without the "isn't a valid shortcut" opening of the other messages: "V" and "F5" name
  // real keys and fail only for want of a modifier.
  const std::string kModifierNeeded =
      "Shortcuts need at least one modifier (Ctrl, Alt, Shift or Win).";
  // F0 and F25 sit just outside the accepted F1 to F24. "Ctrl+Control+V" shows that a repeat is
  // found by meaning, not spelling, and that the message quotes the second name as it was typed.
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

// A key the grammar accepts but the desktop's key table lacks could never be
// registered, and the user would be told another app uses it.
TEST(ParseHotkey, EveryAcceptedKeyHasAKeysym) {
  const std::vector<std::string> names = accelerator_key_names();
  // Without a lower bound, an empty or badly shortened list would let the loop below pass while
  // checking little or nothing.
  ASSERT_GT(names.size(), 150u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The modifier is there because parse_hotkey refuses a bare key, which would hide what this
    // test is after.
    auto parsed = parse_hotkey("Ctrl+" + name);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_FALSE(platform::keysyms_of(parsed->key).empty());
  }
}

TEST(ParseHotkey, KeysOutsideTheMainBlockMapToTheirKeysyms) {
  const std::pair<const char*, platform::KeySym> cases[] = {
      {"PrintScreen", 0xff61},
      {"Help", 0xff6a},
      {"NumpadAdd", 0xffab},
      {"NumpadSubtract", 0xffad},
      {"NumpadMultiply", 0xffaa},
      {"NumpadDivide", 0xffaf},
      {"NumpadDecimal", 0xffae},
      {"Numpad7", 0xffb7},
      {"Sleep", 0x1008ff2f},
      {"MediaPlayPause", 0x1008ff14},
      {"MediaStop", 0x1008ff15},
      {"MediaNextTrack", 0x1008ff17},
      {"MediaPreviousTrack", 0x1008ff16},
      {"VolumeMute", 0x1008ff12},
      {"VolumeDown", 0x1008ff11},
      {"VolumeUp", 0x1008ff13},
      {"F24", 0xffd5},
  };
  for (const auto& [text, sym] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_hotkey(std::string("Alt+") + text);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    // Checked both ways: the key must give exactly this one keysym, and the keysym must lead back
    // to the same key. For "Numpad7" that is 0xffb7 and back.
    EXPECT_EQ(platform::keysyms_of(parsed->key), std::vector<platform::KeySym>{sym});
    EXPECT_EQ(platform::virtual_key_of(sym), parsed->key);
  }
}

TEST(FormatAccelerator, WritesModifiersInOrderAndTheKeysCanonicalName) {
  // The order in the text is fixed as Control, Alt, Shift, Super, however the flags were combined.
  // A key with several names gets a single one: 0x26 is written "ArrowUp", though "Up" parses to
  // it too. Unlike parse_hotkey, formatting needs no modifier, so a bare 0x20 gives "Space". Code
  // 0x88 is one past F24 and has no text.
  const std::pair<platform::Accelerator, std::optional<std::string>> cases[] = {
      {{kModControl | kModAlt, 'V'}, "Control+Alt+V"},
      {{kModSuper | kModShift | kModAlt | kModControl, 'Z'}, "Control+Alt+Shift+Super+Z"},
      {{kModSuper, 0x74}, "Super+F5"},
      {{kModControl, 0x87}, "Control+F24"},
      {{kModShift, 0x26}, "Shift+ArrowUp"},
      {{kModAlt, 0x67}, "Alt+Numpad7"},
      {{kModControl, '0'}, "Control+0"},
      {{kModControl, 0xBB}, "Control+Equal"},
      {{kModControl, 0xDC}, "Control+Backslash"},
      {{kModControl, 0xAD}, "Control+AudioVolumeMute"},
      {{0, 0x20}, "Space"},
      {{kModControl, 0x88}, std::nullopt},  // no key of the grammar
      {{kModControl, 0}, std::nullopt},
  };
  for (const auto& [accelerator, text] : cases) {
    EXPECT_EQ(format_accelerator(accelerator), text)
        << accelerator.modifiers << "+" << accelerator.key;
  }
}

// Whatever the desktop reports is stored as text and read back at the next
// start: every key of the grammar with every set of modifiers survives.
TEST(FormatAccelerator, ParsesBackToTheSameAcceleratorForEveryKeyAndModifierSet) {
  for (const std::string& name : accelerator_key_names()) {
    // parse_accelerator takes a name without modifiers, which parse_hotkey would refuse.
    auto key = parse_accelerator(name);
    ASSERT_TRUE(key.ok()) << name << ": " << key.message();
    // Counting from 0 to 15 covers every set of the four modifiers as long as their flags are the
    // lowest four bits. Set 0 is the bare key.
    for (std::uint32_t modifiers = 0; modifiers < 16; ++modifiers) {
      const platform::Accelerator accelerator{modifiers, key->key};
      const std::optional<std::string> text = format_accelerator(accelerator);
      ASSERT_TRUE(text.has_value()) << name;
      auto back = parse_accelerator(*text);
      ASSERT_TRUE(back.ok()) << *text << ": " << back.message();
      // Accelerators are compared rather than texts, because the written name may differ from the
      // one the loop started with.
      EXPECT_EQ(*back, accelerator) << name << " written as " << *text;
    }
  }
}

}  // namespace
}  // namespace pelta::app
