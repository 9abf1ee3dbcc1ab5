// The desktop's Tray: a StatusNotifierItem on the session bus while a
// StatusNotifierWatcher runs, an XEmbed icon otherwise (switching both ways
// as watchers come and go).
#pragma once

#include <memory>

#include "platform/tray.h"

namespace pelta::platform::gtk {

// The UI thread is the thread that iterates GLib's default main context
// (the GTK main loop). Icon and menu events are delivered there, each from
// its own main-loop dispatch, so a handler may call any Tray method,
// remove() included. create() and the destructor run on the UI thread
// (they wait for it when called elsewhere while it runs); the other methods
// may be called from any thread and return once the change is queued. The
// XEmbed fallback needs GTK initialised on an X display before create().
std::unique_ptr<Tray> CreateGtkTray();

// Which form the tray currently shows, for tests. REQUIRES: `tray` came
// from CreateGtkTray(); called on the UI thread.
enum class GtkTrayMode { kNone, kStatusNotifier, kXEmbed };
GtkTrayMode GtkTrayModeForTesting(Tray& tray);

}  // namespace pelta::platform::gtk
