/* A native GTK program that copies once the way GTK programs do: it shows
 * a window titled "Pelta copy source" and, when the window first has the
 * keyboard, puts each FILE's bytes on the clipboard as its MIME_TYPE (text
 * also as UTF8_STRING), keeps serving them until another program takes the
 * clipboard, and exits 0. Every change of the window's keyboard focus is
 * printed as a line "focus-in" or "focus-out" (flushed), so a test sees
 * where the keyboard goes.
 * Usage: e2e_wayland_copy_source MIME_TYPE FILE [MIME_TYPE FILE]... */
#include <gtk/gtk.h>
#include <stdio.h>

#define MAX_FORMATS 8

static int format_count;
static const char* mime_types[MAX_FORMATS];
static gchar* contents[MAX_FORMATS];
static gsize lengths[MAX_FORMATS];
static gboolean copied;

static void get_data(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer user) {
  (void)clipboard;
  (void)user;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         (const guchar*)contents[info], (gint)lengths[info]);
}

static void clear_data(GtkClipboard* clipboard, gpointer user) {
  (void)clipboard;
  (void)user;
  gtk_main_quit();
}

static void copy(GtkWidget* window) {
  GtkTargetEntry targets[MAX_FORMATS * 2];
  guint count = 0;
  for (int i = 0; i < format_count; ++i) {
    targets[count++] = (GtkTargetEntry){(gchar*)mime_types[i], 0, (guint)i};
    if (g_str_has_prefix(mime_types[i], "text/plain")) {
      targets[count++] = (GtkTargetEntry){(gchar*)"UTF8_STRING", 0, (guint)i};
    }
  }
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(window), GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, count, get_data, clear_data, NULL)) {
    g_printerr("e2e_wayland_copy_source: the clipboard refused the data\n");
    gtk_main_quit();
  }
}

static gboolean on_focus(GtkWidget* window, GdkEventFocus* event, gpointer user) {
  (void)user;
  printf("%s\n", event->in ? "focus-in" : "focus-out");
  fflush(stdout);
  if (event->in && !copied) {
    copied = TRUE;
    copy(window);
  }
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3 || argc % 2 != 1 || (argc - 1) / 2 > MAX_FORMATS) {
    g_printerr("usage: e2e_wayland_copy_source MIME_TYPE FILE [MIME_TYPE FILE]...\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 2) {
    mime_types[format_count] = argv[i];
    if (!g_file_get_contents(argv[i + 1], &contents[format_count], &lengths[format_count], NULL)) {
      g_printerr("e2e_wayland_copy_source: cannot read %s\n", argv[i + 1]);
      return 1;
    }
    ++format_count;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Pelta copy source");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), NULL);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  for (int i = 0; i < format_count; ++i) g_free(contents[i]);
  return 0;
}
