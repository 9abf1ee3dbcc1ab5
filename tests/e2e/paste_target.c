/* A small GTK window with one text entry that the end-to-end tests paste
 * into: titled "Pelta paste target", it writes the entry's text to the file
 * named by its first argument whenever the text changes, the caret's
 * position (in characters) to that name with ".caret" added whenever the
 * caret moves, and appends
 * "focus-in"/"focus-out" lines to the file named by its optional second
 * argument as the window gains and loses the keyboard. */
#include <gtk/gtk.h>
#include <stdio.h>

static void on_changed(GtkEditable* entry, gpointer path) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  g_file_set_contents((const char*)path, text, -1, NULL);
}

static void on_caret_moved(GObject* entry, GParamSpec* spec, gpointer path) {
  (void)spec;
  gint position = 0;
  g_object_get(entry, "cursor-position", &position, NULL);
  gchar* caret_path = g_strconcat((const char*)path, ".caret", NULL);
  gchar* text = g_strdup_printf("%d", position);
  g_file_set_contents(caret_path, text, -1, NULL);
  g_free(text);
  g_free(caret_path);
}

static void append_line(const char* path, const char* line) {
  FILE* file = fopen(path, "a");
  if (file == NULL) return;
  fprintf(file, "%s\n", line);
  fclose(file);
}

static gboolean on_focus_in(GtkWidget* window, GdkEvent* event, gpointer path) {
  (void)window;
  (void)event;
  append_line((const char*)path, "focus-in");
  return FALSE;
}

static gboolean on_focus_out(GtkWidget* window, GdkEvent* event, gpointer path) {
  (void)window;
  (void)event;
  append_line((const char*)path, "focus-out");
  return FALSE;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    g_printerr("usage: e2e_paste_target OUTPUT_FILE [FOCUS_FILE]\n");
    return 2;
  }
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Pelta paste target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  gtk_window_move(GTK_WINDOW(window), 40, 40);
  GtkWidget* entry = gtk_entry_new();
  g_signal_connect(entry, "changed", G_CALLBACK(on_changed), argv[1]);
  g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(on_caret_moved), argv[1]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (argc == 3) {
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), argv[2]);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), argv[2]);
  }
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
