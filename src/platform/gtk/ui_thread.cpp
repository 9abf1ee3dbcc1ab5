// Posting work to the GTK main loop.
#include "platform/gtk/ui_thread.h"

#include <glib.h>

namespace pelta::platform::gtk {

// Moves each task to the heap for a one-shot GLib source, whose destroy function frees it whether
// or not it ran. After stop() nothing is queued.
void UiThread::post(std::function<void()> task) {
  if (stopped_.load()) return;
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pelta::platform::gtk
