/* A small GTK window with one text entry that the end-to-end tests paste
 * into: titled "Pelta paste target", it writes the entry's text to the file
 * named by its argument whenever the text changes. */
#include <gtk/gtk.h>

static void on_changed(GtkEditable* entry, gpointer path) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  g_file_set_contents((const char*)path, text, -1, NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: e2e_paste_target OUTPUT_FILE\n");
    return 2;
  }
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Pelta paste target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  gtk_window_move(GTK_WINDOW(window), 40, 40);
  GtkWidget* entry = gtk_entry_new();
  g_signal_connect(entry, "changed", G_CALLBACK(on_changed), argv[1]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
