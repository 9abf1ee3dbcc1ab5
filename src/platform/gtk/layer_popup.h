// The popup as a layer-shell surface on Wayland compositors that offer it
// (wlroots, KWin): an overlay above every window, anchored to the top left
// of an output and placed by margins, with the keyboard to itself while
// shown. Elsewhere (X11, GNOME) the popup stays an ordinary toplevel.
#pragma once

#include "platform/types.h"

typedef struct _GtkWindow GtkWindow;

namespace pelta::platform::gtk {

// Turns `window` (not yet realized) into a layer surface. False when the
// compositor has no layer shell (the window is left as it was).
bool make_layer_popup(GtkWindow* window);

// Places a layer popup at `rect` (physical pixels of the virtual screen):
// on the output holding its top-left corner (a wish: the compositor may
// show it elsewhere), with margins from that output's top left.
void place_layer_popup(GtkWindow* window, Rect rect);

// True iff `window` was made a layer popup.
bool is_layer_popup(GtkWindow* window);

}  // namespace pelta::platform::gtk
