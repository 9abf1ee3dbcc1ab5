// The GtkStatusIcon fallback of the tray and its right-click menu.
#include "platform/gtk/xembed_icon.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// GtkStatusIcon is GTK 3's only XEmbed tray icon; it is deprecated in favour
// of StatusNotifierItem, which is what the tray uses whenever it can.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pelta::platform::gtk {
namespace {

constexpr char kIconTitle[] = "Pelta";
// Ties a menu item to its entry: Create stores the id on the widget under this key, and the
// "activate" handler reads it back.
constexpr char kItemIdKey[] = "pelta-item-id";
constexpr guint kLeftButton = 1;

}  // namespace

// The GTK objects behind one icon. Slots in items line up with TrayContent::items by index, which
// is why a separator takes a null slot instead of being left out; Apply relies on this to find the
// widget to relabel.
struct XembedIcon::Widgets {
  GObjectPtr<GtkStatusIcon> icon;
  GObjectPtr<GtkWidget> menu;     // sunk reference
  std::vector<GtkWidget*> items;  // owned by menu; null for separators
};

XembedIcon::XembedIcon(TrayViewCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

// Builds the menu and the icon and wires their signals to the callbacks; returns null when the
// default display is missing or not X11. The handlers get the raw address of the new object, which
// stays the same when the unique_ptr is handed to the caller.
std::unique_ptr<XembedIcon> XembedIcon::Create(const TrayContent& content,
                                               TrayViewCallbacks callbacks) {
  // An XEmbed tray exists only on X11: on a Wayland display GtkStatusIcon
  // makes no icon window at all. GDK's X11 display type is found by name,
  // which keeps X11 headers out of this file.
  GdkDisplay* display = gdk_display_get_default();
  const GType x11_display = g_type_from_name("GdkX11Display");
  // The type lookup gives 0 when GDK has registered no such type, so that is ruled out before the
  // instance check uses it.
  if (display == nullptr || x11_display == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(display, x11_display)) {
    return nullptr;
  }
  std::unique_ptr<XembedIcon> self(new XembedIcon(std::move(callbacks)));
  self->shown_ = content;
  auto widgets = std::make_unique<Widgets>();

  GtkWidget* menu = gtk_menu_new();
  // A new widget starts with a floating reference; sinking it makes it one that the smart pointer
  // can own and release.
  widgets->menu.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  for (const TrayMenuItem& entry : content.items) {
    // An empty id marks a separator, which gets no handler.
    if (entry.id.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      widgets->items.push_back(nullptr);
      continue;
    }
    // A plain label: no mnemonic parsing of "_".
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    // The item owns its copy of the id and frees it with itself, so a later activation doesn't
    // depend on content still existing.
    g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                       auto* icon = static_cast<XembedIcon*>(data);
                       const auto* id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(activated), kItemIdKey));
                       if (id != nullptr && icon->callbacks_.menu_item) {
                         icon->callbacks_.menu_item(id);
                       }
                     }),
                     self.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    widgets->items.push_back(item);
  }
  // For a GtkMenu this shows the items but doesn't pop up the menu itself.
  gtk_widget_show_all(menu);

  GtkStatusIcon* icon = content.icon ? gtk_status_icon_new_from_pixbuf(content.icon->pixbuf.get())
                                     : gtk_status_icon_new();
  widgets->icon.reset(icon);
  gtk_status_icon_set_title(icon, kIconTitle);
  gtk_status_icon_set_name(icon, kIconTitle);
  gtk_status_icon_set_tooltip_text(icon, content.tooltip.c_str());
  g_signal_connect(icon, "button-press-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) {
                     auto* self_icon = static_cast<XembedIcon*>(data);
                     if (event->button == kLeftButton && self_icon->callbacks_.icon_event) {
                       // GDK sends the plain presses of a double click as well, so the callback
                       // sees down, up, down, double click, up.
                       self_icon->callbacks_.icon_event(event->type == GDK_2BUTTON_PRESS
                                                            ? TrayIconEvent::kDoubleClick
                                                            : TrayIconEvent::kLeftButtonDown);
                     }
                     // FALSE lets GTK go on handling the press, which is what leads to
                     // "popup-menu" for the right button.
                     return FALSE;
                   }),
                   self.get());
  g_signal_connect(icon, "button-release-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) {
                     auto* self_icon = static_cast<XembedIcon*>(data);
                     if (event->button == kLeftButton && self_icon->callbacks_.icon_event) {
                       self_icon->callbacks_.icon_event(TrayIconEvent::kLeftClickUp);
                     }
                     return FALSE;
                   }),
                   self.get());
  // The right button (or the menu key) opens the menu by GTK's own handling.
  g_signal_connect(
      icon, "popup-menu",
      G_CALLBACK(+[](GtkStatusIcon* status_icon, guint button, guint time, gpointer data) {
        auto* self_icon = static_cast<XembedIcon*>(data);
        // The call returns while the menu is still open, so kRightClick is reported before the
        // user has picked an item.
        gtk_menu_popup(GTK_MENU(self_icon->widgets_->menu.get()), nullptr, nullptr,
                       gtk_status_icon_position_menu, status_icon, button, time);
        if (self_icon->callbacks_.icon_event) {
          self_icon->callbacks_.icon_event(TrayIconEvent::kRightClick);
        }
      }),
      self.get());
  g_signal_connect(icon, "notify::embedded",
                   G_CALLBACK(+[](GtkStatusIcon*, GParamSpec*, gpointer data) {
                     auto* self_icon = static_cast<XembedIcon*>(data);
                     if (self_icon->callbacks_.host_changed) self_icon->callbacks_.host_changed();
                   }),
                   self.get());
  gtk_status_icon_set_visible(icon, TRUE);
  self->widgets_ = std::move(widgets);
  return self;
}

XembedIcon::~XembedIcon() {
  if (!widgets_) return;
  // Handlers go first, while the icon and items still exist: hiding the icon or destroying the
  // menu can emit signals, which would otherwise reach an object that is being destroyed.
  g_signal_handlers_disconnect_by_data(widgets_->icon.get(), this);
  for (GtkWidget* item : widgets_->items) {
    if (item != nullptr) g_signal_handlers_disconnect_by_data(item, this);
  }
  gtk_status_icon_set_visible(widgets_->icon.get(), FALSE);
  gtk_widget_destroy(widgets_->menu.get());
}

// Updates the icon in place by comparing with shown_. The menu keeps the items, ids and separators
// made by Create and only labels change, matched by position: with three slots and five new
// entries, the first three are relabelled at most and the rest ignored.
void XembedIcon::Apply(const TrayContent& content) {
  GtkStatusIcon* icon = widgets_->icon.get();
  // Content without an icon leaves the current picture in place.
  if (content.icon && content.icon != shown_.icon) {
    gtk_status_icon_set_from_pixbuf(icon, content.icon->pixbuf.get());
  }
  if (content.tooltip != shown_.tooltip) {
    gtk_status_icon_set_tooltip_text(icon, content.tooltip.c_str());
  }
  for (std::size_t i = 0; i < widgets_->items.size() && i < content.items.size(); ++i) {
    if (widgets_->items[i] != nullptr) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(widgets_->items[i]), content.items[i].text.c_str());
    }
  }
  shown_ = content;
}

bool XembedIcon::visible() const { return gtk_status_icon_get_visible(widgets_->icon.get()); }

// Differs from visible(), which tells whether the icon was asked to show: without a tray to hold
// it, an icon can be visible yet not embedded.
bool XembedIcon::embedded() const { return gtk_status_icon_is_embedded(widgets_->icon.get()); }

}  // namespace pelta::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
