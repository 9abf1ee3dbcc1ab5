// Layer-shell placement of the popup.
#include "platform/gtk/layer_popup.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace pelta::platform::gtk {

namespace {

// Turns a GTK window into a layer-shell overlay and positions it. place_layer_popup relies on the
// top and left anchors that make_layer_popup sets, since layer-shell applies a margin only at an
// anchored edge.
constexpr const char* kLayerNamespace = "pelta-popup";

}  // namespace

bool make_layer_popup(GtkWindow* window) {
  if (!gtk_layer_is_supported()) return false;
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, kLayerNamespace);
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_exclusive_zone(window, -1);  // over panels, moving nothing
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  return true;
}

bool is_layer_popup(GtkWindow* window) { return gtk_layer_is_layer_window(window); }

void place_layer_popup(GtkWindow* window, Rect rect) {
  // GTK works in logical pixels. With scale 2, a physical x of 3000 becomes 1500, and on an output
  // starting at logical 1280 the left margin is 220.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  const int x = rect.x / scale;
  const int y = rect.y / scale;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  gtk_layer_set_monitor(window, monitor);
  // GDK picks a nearby monitor for a point outside them all; a corner left of or above it would
  // give a negative margin, so that becomes 0.
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, std::max(0, x - area.x));
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, std::max(0, y - area.y));
}

}  // namespace pelta::platform::gtk
