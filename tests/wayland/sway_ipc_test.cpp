// sway's names for shortcuts, the words a binding may carry, and the
// refusal of unsafe program paths (no compositor needed).
#include "platform/sway/sway_ipc.h"

#include <gtest/gtest.h>

#include "platform/sway/sway_hotkeys.h"

namespace pelta::platform::sway {
namespace {

TEST(SwayKeyCombo, NamesModifiersInSwaysOrderAndKeysBySwaysNames) {
  struct Case {
    Accelerator accelerator;
    const char* expected;  // nullptr: no name
  };
  const Case cases[] = {
      {{kModControl | kModShift, 'V'}, "Ctrl+Shift+v"},
      {{kModSuper | kModAlt, '5'}, "Mod4+Mod1+5"},
      {{kModControl, 0x70 + 11}, "Ctrl+F12"},
      {{kModAlt, 0x20}, "Mod1+space"},
      {{kModShift, 0x2D}, "Shift+Insert"},
      {{kModControl, 0xBA}, nullptr},  // a punctuation key the table leaves out
  };
  for (const Case& c : cases) {
    const auto got = sway_key_combo(c.accelerator);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.expected);
    }
  }
}

TEST(SwaySafeWord, TakesPlainPathsOnly) {
  EXPECT_EQ(sway_safe_word("/usr/local/bin/pelta-1.0_x+y"), "/usr/local/bin/pelta-1.0_x+y");
  for (const char* unsafe : {"", "/opt/my apps/pelta", "/tmp/x;reboot", "/tmp/$(id)", "/tmp/a'b",
                             "/tmp/a\"b", "/tmp/a,exec b", "/tmp/a\nb"}) {
    EXPECT_FALSE(sway_safe_word(unsafe).has_value()) << unsafe;
  }
}

TEST(SwayHotkeys, AProgramPathSwayCannotTakeIsRefusedBeforeAskingSway) {
  // The socket does not exist: reaching it would give a different error.
  SwayHotkeys hotkeys(SwayIpc("/nonexistent/sway.sock"), "/tmp/x; rm -rf ~/pelta");
  const Status status = hotkeys.register_hotkey({kModControl, 'V'});
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("path"), std::string::npos) << status.message();
}

}  // namespace
}  // namespace pelta::platform::sway
