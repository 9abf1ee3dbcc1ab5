// The program's message boxes on plain GTK: the modal error box of the
// Shell port and the notice shown when the popup can't be had.
#pragma once

#include <string_view>

namespace pelta::platform::gtk {

// Shows a modal error box (caption, text) with no owner and returns when
// the user closes it. UI thread.
void run_error_dialog(std::string_view caption, std::string_view text);

// Shows a warning box (caption, text) and returns at once; the box goes
// away when the user closes it. UI thread.
void show_notice_dialog(std::string_view caption, std::string_view text);

}  // namespace pelta::platform::gtk
