// The program's message boxes on plain GTK.
#include "platform/gtk/error_dialog.h"

#include <gtk/gtk.h>

#include <string>

namespace pelta::platform::gtk {
namespace {

// Both boxes come from one helper that builds a hidden, ownerless dialog; the caller then either
// blocks on it and destroys it, or shows it and leaves destruction to its response signal.
GtkWidget* message_dialog(GtkMessageType type, std::string_view caption, std::string_view text) {
  // The text goes through "%s" so a percent sign in it is not read as a format; the copy adds the
  // terminating NUL a string_view may lack.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_CLOSE,
                                             "%s", std::string(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  return dialog;
}

}  // namespace

void run_error_dialog(std::string_view caption, std::string_view text) {
  GtkWidget* dialog = message_dialog(GTK_MESSAGE_ERROR, caption, text);
  // Runs a nested main loop until a response, so other UI-thread callbacks can run meanwhile; it
  // leaves the dialog alive, hence the destroy.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void show_notice_dialog(std::string_view caption, std::string_view text) {
  GtkWidget* dialog = message_dialog(GTK_MESSAGE_WARNING, caption, text);
  // Undoes the helper's modal flag, so the program's other windows still take input.
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  // The signal passes the dialog as first argument, which is all gtk_widget_destroy takes; closing
  // the window by its frame also sends a response.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace pelta::platform::gtk
