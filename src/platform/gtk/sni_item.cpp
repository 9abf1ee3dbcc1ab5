// The StatusNotifierItem D-Bus object, its dbusmenu menu and its
// registration with the StatusNotifierWatcher.
#include "platform/gtk/sni_item.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"

namespace pelta::platform::gtk {
namespace {

// Puts a tray icon and its menu on D-Bus and passes clicks to callbacks. Create exports both and
// starts watching for the watcher's name. Registration needs two independent facts, a watcher on
// the bus and a menu that can be seen there; whichever comes second sets it off through
// RegisterWhenReady. The outcome, or the loss of the watcher, goes to watcher_handler_. Property
// reads are answered from shown_, which Apply replaces. Pending calls carry a plain pointer to the
// item, so the destructor cancels them and their callbacks check for that before using it.
constexpr char kItemIntrospection[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The item's fixed facts.
constexpr char kItemId[] = "com.pelta.app";
constexpr char kItemTitle[] = "Pelta";
constexpr char kItemCategory[] = "ApplicationStatus";
constexpr char kItemStatus[] = "Active";
// dbusmenu's item type of a separator line.
constexpr char kSeparatorType[] = "separator";
// Key of the core's item id on each dbusmenu item.
constexpr char kItemIdKey[] = "pelta-item-id";

// The result belongs to the static node, so callers must not free it.
GDBusInterfaceInfo* ItemInterfaceInfo() {
  // Parsed once and kept for the life of the process.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr);
  return node->interfaces[0];
}

// The answer to a call that ended, or nothing when it was cancelled: then
// its SniItem is being destroyed and must not be touched.
std::optional<GVariantPtr> FinishCall(GObject* source, GAsyncResult* result, GErrorPtr& error) {
  GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, OutError(error)));
  // Any other failure returns a filled optional holding a null reply, so callers test twice:
  // `!reply` for cancelled, `!*reply` for failed. RestartRegistration cancels too, with the item
  // still alive; that answer is merely outdated.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return std::nullopt;
  return reply;
}

// The element type is spelled out because an empty array has no child to take it from.
GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// The exported menu: a root item with one child per core item, in order.
struct SniItem::Menu {
  GObjectPtr<DbusmenuServer> server;
  GObjectPtr<DbusmenuMenuitem> root;
  // Separators are included, so index i here is index i in TrayContent::items; Apply depends on
  // that.
  std::vector<DbusmenuMenuitem*> children;  // owned by root
};

// There are two cancellables because RestartRegistration cancels and replaces the registration's
// own, which must not stop a menu check under way.
SniItem::SniItem(GDBusConnection* connection, TrayViewCallbacks callbacks, WatcherHandler handler)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      callbacks_(std::move(callbacks)),
      watcher_handler_(std::move(handler)),
      menu_check_cancellable_(g_cancellable_new()),
      cancellable_(g_cancellable_new()) {}

// GDBus and the menu signals get the item's plain address. It is heap-allocated, so moving the
// unique_ptr to the caller leaves that address valid.
Result<std::unique_ptr<SniItem>> SniItem::Create(GDBusConnection* connection,
                                                 const TrayContent& content,
                                                 TrayViewCallbacks callbacks,
                                                 WatcherHandler watcher_handler) {
  std::unique_ptr<SniItem> item(
      new SniItem(connection, std::move(callbacks), std::move(watcher_handler)));
  // Set before the object is registered, because property reads are answered from it.
  item->shown_ = content;

  static const GDBusInterfaceVTable vtable = {
      &SniItem::OnMethodCall, &SniItem::OnGetProperty, nullptr, {}};
  GErrorPtr error;
  item->registration_id_ =
      g_dbus_connection_register_object(connection, kStatusNotifierItemPath, ItemInterfaceInfo(),
                                        &vtable, item.get(), nullptr, OutError(error));
  // Returning here destroys a half-built item; the destructor's tests for zero ids and a null menu
  // cover that case.
  if (item->registration_id_ == 0) {
    return Error{std::string("couldn't export the tray icon: ") + ErrorText(error)};
  }

  auto menu = std::make_unique<Menu>();
  menu->root.reset(dbusmenu_menuitem_new_with_id(0));
  // Id 0 is the root, so children count from 1: "Open", a separator and "Quit" get 1, 2 and 3.
  int next_id = 1;
  for (const TrayMenuItem& entry : content.items) {
    DbusmenuMenuitem* child = dbusmenu_menuitem_new_with_id(next_id++);
    // An empty id marks a separator, which gets no label, stored id or activation handler.
    if (entry.id.empty()) {
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_TYPE, kSeparatorType);
    } else {
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL,
                                     LiteralMenuLabel(entry.text).c_str());
      dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      // The child owns this copy and frees it with g_free, so the handler below does not depend on
      // `content` outliving Create.
      g_object_set_data_full(G_OBJECT(child), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* activated, guint, gpointer self) {
                         const auto* id = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(activated), kItemIdKey));
                         auto* sni = static_cast<SniItem*>(self);
                         if (id != nullptr && sni->callbacks_.menu_item) {
                           sni->callbacks_.menu_item(id);
                         }
                       }),
                       item.get());
    }
    dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
    dbusmenu_menuitem_child_append(menu->root.get(), child);
    menu->children.push_back(child);
    g_object_unref(child);  // the root holds it
  }
  // The server exports itself on the session bus (the same shared
  // connection) once it has it.
  menu->server.reset(dbusmenu_server_new(kTrayMenuPath));
  dbusmenu_server_set_root(menu->server.get(), menu->root.get());
  g_signal_connect_swapped(menu->server.get(), DBUSMENU_SERVER_SIGNAL_LAYOUT_UPDATED,
                           G_CALLBACK(+[](SniItem* sni) { sni->CheckMenuExported(); }), item.get());
  item->menu_ = std::move(menu);
  // Also checked without waiting for a signal, in case the export is already visible. If it is
  // not, the next layout signal starts another check.
  item->CheckMenuExported();

  // GLib calls one of the two handlers from the main loop even if the name has no owner at the
  // start, so a missing watcher is reported too.
  item->watch_id_ = g_bus_watch_name_on_connection(
      connection, kStatusNotifierWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      &SniItem::OnWatcherAppeared, &SniItem::OnWatcherVanished, item.get(), nullptr);
  return item;
}

// Cancelling does not suppress the callbacks: they still run from the main loop after the item is
// gone, and FinishCall tells them to leave it alone.
SniItem::~SniItem() {
  g_cancellable_cancel(menu_check_cancellable_.get());
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (registration_id_ != 0) {
    g_dbus_connection_unregister_object(connection_.get(), registration_id_);
  }
  if (menu_) {
    // The server and the children are reference-counted and could outlive this item, so handlers
    // that hold `this` are removed explicitly.
    g_signal_handlers_disconnect_by_data(menu_->server.get(), this);
    for (DbusmenuMenuitem* child : menu_->children) {
      g_signal_handlers_disconnect_by_data(child, this);
    }
  }
}

// Updates labels in place by index. The number and order of entries, and which ones are
// separators, stay as Create built them, so `content` must keep that layout; surplus entries are
// ignored.
void SniItem::Apply(const TrayContent& content) {
  const bool icon_changed = content.icon != shown_.icon;
  const bool tooltip_changed = content.tooltip != shown_.tooltip;
  for (std::size_t i = 0; i < menu_->children.size() && i < content.items.size(); ++i) {
    const TrayMenuItem& entry = content.items[i];
    // With "Open", "Quit" shown and "Open", "Exit" passed in, only the label at index 1 is set.
    if (entry.id.empty() || (i < shown_.items.size() && entry.text == shown_.items[i].text)) {
      continue;
    }
    // The server announces the change with ItemsPropertiesUpdated.
    dbusmenu_menuitem_property_set(menu_->children[i], DBUSMENU_MENUITEM_PROP_LABEL,
                                   LiteralMenuLabel(entry.text).c_str());
  }
  // Replaced after the loop, which compares with the old texts, and before the signals, whose
  // receivers read the new values back through OnGetProperty.
  shown_ = content;
  if (icon_changed) Emit("NewIcon");
  if (tooltip_changed) Emit("NewToolTip");
}

// Broadcasts a signal without arguments, so it does not suit NewStatus, which carries one. A
// failure to send is ignored.
void SniItem::Emit(const char* signal) {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kStatusNotifierItemPath,
                                kStatusNotifierItemInterface, signal, nullptr, nullptr);
}

// Builds a list of one image, or an empty list when there is no icon.
GVariant* SniItem::IconPixmap() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (shown_.icon) {
    const TrayImage& image = *shown_.icon;
    // The bytes are copied into the variant, so a reply stays valid after Apply replaces shown_.
    // The "@ay" below takes over the floating reference.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.argb.data(), image.argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", image.width, image.height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

void SniItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  // Replies to every method before acting, so the caller does not wait for the callback. This call
  // consumes the invocation, which must not be used afterwards.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Activate is the primary (left) click. Hosts that show the exported menu
  // never ask for ContextMenu; it is reported as the right click it stands
  // for. The middle click and the scroll wheel mean nothing here.
  if (!item->callbacks_.icon_event) return;
  if (std::strcmp(method, "Activate") == 0) {
    item->callbacks_.icon_event(TrayIconEvent::kLeftClickUp);
  } else if (std::strcmp(method, "ContextMenu") == 0) {
    item->callbacks_.icon_event(TrayIconEvent::kRightClick);
  }
}

// GDBus takes ownership of the returned value. A null return must come with `error` set, as at the
// end.
GVariant* SniItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer self) {
  const auto* item = static_cast<const SniItem*>(self);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string(kItemCategory);
  if (name == "Id") return g_variant_new_string(kItemId);
  if (name == "Title") return g_variant_new_string(kItemTitle);
  if (name == "Status") return g_variant_new_string(kItemStatus);
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return item->IconPixmap();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return EmptyPixmaps();
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
      name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    // The fields are icon name, pixmaps, title and description; the tooltip goes in as the title.
    return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), item->shown_.tooltip.c_str(), "");
  }
  // FALSE says the item handles Activate itself; TRUE would ask hosts to open the menu on a left
  // click instead.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kTrayMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// If the menu is not visible yet, RegisterWhenReady does nothing here and OnMenuChecked calls it
// again later.
void SniItem::OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  item->watcher_present_ = true;
  item->RestartRegistration();
  item->RegisterWhenReady();
}

// Runs one check at a time. Layout signals arriving meanwhile only set a flag, so three of them
// during one check lead to at most one more. Once the menu has been seen, further signals cost
// nothing.
void SniItem::CheckMenuExported() {
  if (menu_exported_) return;
  if (menu_check_running_) {
    menu_check_again_ = true;
    return;
  }
  menu_check_running_ = true;
  menu_check_again_ = false;
  // GDBus answers Introspect for the interfaces registered at a path.
  g_dbus_connection_call(connection_.get(), g_dbus_connection_get_unique_name(connection_.get()),
                         kTrayMenuPath, "org.freedesktop.DBus.Introspectable", "Introspect",
                         nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         menu_check_cancellable_.get(), &SniItem::OnMenuChecked, this);
}

void SniItem::OnMenuChecked(GObject* source, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  const std::optional<GVariantPtr> reply = FinishCall(source, result, error);
  if (!reply) return;
  auto* item = static_cast<SniItem*>(self);
  item->menu_check_running_ = false;
  // "&s" borrows the string from the reply, which must outlive `xml`. A failed call leaves it
  // empty and counts as not exported.
  const gchar* xml = "";
  if (*reply) g_variant_get(reply->get(), "(&s)", &xml);
  if (std::strstr(xml, "com.canonical.dbusmenu") != nullptr) {
    item->menu_exported_ = true;
    item->RegisterWhenReady();
  } else if (item->menu_check_again_) {
    item->CheckMenuExported();
  }
}

// Called when either condition becomes true. Registering before the menu is visible would let a
// host ask for one that is not there yet.
void SniItem::RegisterWhenReady() {
  if (!watcher_present_ || !menu_exported_) return;
  // The item is named by this connection's unique name; it lives at the
  // standard path, where watchers look for it.
  g_dbus_connection_call(connection_.get(), kStatusNotifierWatcherName, kStatusNotifierWatcherPath,
                         kStatusNotifierWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", g_dbus_connection_get_unique_name(connection_.get())),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &SniItem::OnRegistered, this);
}

void SniItem::OnRegistered(GObject* source, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  const std::optional<GVariantPtr> reply = FinishCall(source, result, error);
  if (!reply) return;
  auto* item = static_cast<SniItem*>(self);
  if (!*reply) log_line(std::string("tray: the watcher refused the icon: ") + ErrorText(error));
  // A refusal is reported as false, just like a missing watcher, so the owner can fall back in
  // both cases.
  item->watcher_handler_(*reply != nullptr);
}

// menu_exported_ is kept, so the next watcher gets the item at once. The pending registration is
// cancelled before the handler hears false, so a late answer cannot report true afterwards.
void SniItem::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  item->watcher_present_ = false;
  item->RestartRegistration();
  item->watcher_handler_(false);
}

void SniItem::RestartRegistration() {
  // Only the answer to the newest registration counts.
  g_cancellable_cancel(cancellable_.get());
  // A cancelled GCancellable stays cancelled and would fail the next call immediately, hence a new
  // one.
  cancellable_.reset(g_cancellable_new());
}

}  // namespace pelta::platform::gtk
