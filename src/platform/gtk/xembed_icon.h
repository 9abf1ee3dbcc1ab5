// XEmbed tray icon: the fallback for X11 panels without a
// StatusNotifierWatcher, a GtkStatusIcon with a GtkMenu on the right click.
//
// Threading: UI thread only; GTK must be initialised with an X display.
#pragma once

#include <memory>

#include "platform/gtk/tray_view.h"

namespace pelta::platform::gtk {

class XembedIcon {
 public:
  // Returns null when there is no display to show an icon on.
  static std::unique_ptr<XembedIcon> Create(const TrayContent& content,
                                            TrayViewCallbacks callbacks);
  ~XembedIcon();
  XembedIcon(const XembedIcon&) = delete;
  XembedIcon& operator=(const XembedIcon&) = delete;

  void Apply(const TrayContent& content);
  // True while the icon is set visible (it shows once a tray manager embeds it).
  bool visible() const;
  // True while a tray manager embeds the icon.
  bool embedded() const;

 private:
  struct Widgets;
  explicit XembedIcon(TrayViewCallbacks callbacks);

  TrayViewCallbacks callbacks_;
  TrayContent shown_;
  std::unique_ptr<Widgets> widgets_;
};

}  // namespace pelta::platform::gtk
