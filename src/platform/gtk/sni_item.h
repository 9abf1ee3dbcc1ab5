// StatusNotifierItem: the tray icon as a D-Bus object
// (org.kde.StatusNotifierItem at /StatusNotifierItem) with its menu exported
// over the dbusmenu protocol at /MenuBar, registered with the session's
// org.kde.StatusNotifierWatcher whenever one runs.
//
// Threading: UI thread only (the thread iterating GLib's default main
// context, where its D-Bus calls are dispatched). Callbacks run there too.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "platform/gtk/tray_view.h"

namespace pelta::platform::gtk {

inline constexpr char kStatusNotifierWatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kStatusNotifierWatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char kStatusNotifierItemPath[] = "/StatusNotifierItem";
inline constexpr char kStatusNotifierItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr char kTrayMenuPath[] = "/MenuBar";

class SniItem {
 public:
  // `registered` is true once a watcher accepted the item, false when there
  // is no watcher (at start, after it left, or when it refused the item).
  using WatcherHandler = std::function<void(bool registered)>;

  // Exports the item and its menu on `connection` and starts watching for a
  // watcher; the first WatcherHandler call follows from the main loop.
  static Result<std::unique_ptr<SniItem>> Create(GDBusConnection* connection,
                                                 const TrayContent& content,
                                                 TrayViewCallbacks callbacks,
                                                 WatcherHandler watcher_handler);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // Shows `content`, announcing changed icon and tooltip with NewIcon and
  // NewToolTip. The menu's items keep their order; only labels change.
  void Apply(const TrayContent& content);

 private:
  struct Menu;
  SniItem(GDBusConnection* connection, TrayViewCallbacks callbacks, WatcherHandler handler);

  static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);
  static void OnWatcherAppeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                gpointer self);
  static void OnWatcherVanished(GDBusConnection*, const gchar* name, gpointer self);
  static void OnMenuChecked(GObject* source, GAsyncResult* result, gpointer self);
  static void OnRegistered(GObject* source, GAsyncResult* result, gpointer self);

  // The menu server puts its object on the bus in its own time; hosts
  // read the menu as soon as the item is registered, so registration waits
  // until the menu answers. Each layout change of the server may be the
  // moment it arrived, so it asks again then.
  void CheckMenuExported();
  // Registers with the watcher once there is one and the menu is there.
  void RegisterWhenReady();
  // Cancels a registration still waiting for the watcher's answer.
  void RestartRegistration();
  GVariant* IconPixmap() const;
  void Emit(const char* signal);

  GObjectPtr<GDBusConnection> connection_;
  TrayViewCallbacks callbacks_;
  WatcherHandler watcher_handler_;
  TrayContent shown_;
  std::unique_ptr<Menu> menu_;
  guint registration_id_ = 0;
  guint watch_id_ = 0;
  bool watcher_present_ = false;
  bool menu_exported_ = false;
  bool menu_check_running_ = false;
  bool menu_check_again_ = false;
  GObjectPtr<GCancellable> menu_check_cancellable_;
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace pelta::platform::gtk
