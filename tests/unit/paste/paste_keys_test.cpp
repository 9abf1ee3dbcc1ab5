// Tests of paste_key_for: the built-in terminal lists matched on either
// WM_CLASS string without regard to case, and the user's list first.
#include "paste/paste_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelta::paste {
namespace {

TEST(PasteKeysTest, TellsTheKeyFromTheWindowClass) {
  struct Case {
    const char* instance;
    const char* class_name;
    std::vector<std::string> user_terminals;
    PasteKey key;
  };
  const Case cases[] = {
      {"gedit", "Gedit", {}, PasteKey::kCtrlV},
      {"", "", {}, PasteKey::kCtrlV},
      {"xfce4-terminal", "Xfce4-terminal", {}, PasteKey::kCtrlShiftV},
      {"gnome-terminal-server", "Gnome-terminal", {}, PasteKey::kCtrlShiftV},
      {"Alacritty", "Alacritty", {}, PasteKey::kCtrlShiftV},
      {"ghostty", "com.mitchellh.ghostty", {}, PasteKey::kCtrlShiftV},
      {"KONSOLE", "", {}, PasteKey::kCtrlShiftV},
      {"st-256color", "st-256color", {}, PasteKey::kCtrlShiftV},
      // Only whole names count: a class that merely contains one is no terminal.
      {"stellarium", "Stellarium", {}, PasteKey::kCtrlV},
      {"kitty-notes", "Notes", {}, PasteKey::kCtrlV},
      {"xterm", "XTerm", {}, PasteKey::kNone},
      {"urxvt", "URxvt", {}, PasteKey::kNone},
      // The user's list names extra terminals and may say that an xterm
      // set up for it pastes the clipboard with Ctrl+Shift+V.
      {"myterm", "MyTerm", {"myterm"}, PasteKey::kCtrlShiftV},
      {"other", "CoolTerm", {"coolterm"}, PasteKey::kCtrlShiftV},
      {"xterm", "XTerm", {"xterm"}, PasteKey::kCtrlShiftV},
      {"gedit", "Gedit", {"myterm"}, PasteKey::kCtrlV},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paste_key_for(c.instance, c.class_name, c.user_terminals), c.key)
        << c.instance << " / " << c.class_name;
  }
}

TEST(PasteKeysTest, BuiltInNamesAreLowerCaseAndDistinct) {
  std::vector<std::string> seen;
  auto check = [&seen](std::string_view name) {
    EXPECT_FALSE(name.empty());
    for (const char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(name)), 0) << name;
    seen.emplace_back(name);
  };
  for (const std::string_view name : kCtrlShiftVTerminals) check(name);
  for (const std::string_view name : kNoClipboardKeyTerminals) check(name);
}

}  // namespace
}  // namespace pelta::paste
