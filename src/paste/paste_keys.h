// Which key combination pastes the clipboard into a window, told from its
// WM_CLASS: Ctrl+V in most programs; Ctrl+Shift+V in terminals, which read
// Ctrl+V as a control character for the program running in them; none in
// the terminals whose default keys paste only the primary selection.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace pelta::paste {

enum class PasteKey { kCtrlV, kCtrlShiftV, kNone };

// WM_CLASS names (either string, lower case) of terminals that paste the
// clipboard with Ctrl+Shift+V.
inline constexpr std::array<std::string_view, 25> kCtrlShiftVTerminals = {"gnome-terminal",
                                                                          "gnome-terminal-server",
                                                                          "konsole",
                                                                          "xfce4-terminal",
                                                                          "kitty",
                                                                          "alacritty",
                                                                          "wezterm",
                                                                          "org.wezfurlong.wezterm",
                                                                          "foot",
                                                                          "footclient",
                                                                          "tilix",
                                                                          "com.gexperts.tilix",
                                                                          "terminator",
                                                                          "st",
                                                                          "st-256color",
                                                                          "lxterminal",
                                                                          "mate-terminal",
                                                                          "qterminal",
                                                                          "terminology",
                                                                          "sakura",
                                                                          "guake",
                                                                          "tilda",
                                                                          "yakuake",
                                                                          "ghostty",
                                                                          "com.mitchellh.ghostty"};

// Terminals without a default key that pastes the clipboard.
inline constexpr std::array<std::string_view, 4> kNoClipboardKeyTerminals = {
    "xterm", "urxvt", "rxvt", "rxvt-unicode"};

// The copied-only reason for a kNone window.
inline constexpr const char* kNoPasteKeyReason =
    "This terminal has no key that pastes the clipboard by default (Shift+Insert and "
    "middle-click paste the primary selection), so the item was only copied.";

// The key for a window with WM_CLASS `instance` / `class_name` (compared
// without regard to case). Names in `user_terminals` (the setting
// `terminalApps`) paste with Ctrl+Shift+V and win over the built-in lists,
// so an xterm set up to paste the clipboard with it can be named there.
PasteKey paste_key_for(std::string_view instance, std::string_view class_name,
                       std::span<const std::string> user_terminals);

}  // namespace pelta::paste
