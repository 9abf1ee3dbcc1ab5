#!/usr/bin/env bash
# Keeps desktop headers out of the core: only src/platform/x11,
# src/platform/gtk and src/main.cpp may include X11, GTK or WebKit headers,
# and only src/platform/wayland (and KDE's ports on it, src/platform/kde) Wayland ones.
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(git ls-files src | grep -v -E '^src/platform/(x11|gtk)/|^src/main' |
  xargs -r grep -n -E '#include *[<"](X11/|gtk/|gdk/|webkit2/|glib|libayatana|xcb/)' || true)
if [ -n "$hits" ]; then
  echo "platform headers outside the desktop backend:"; echo "$hits"; exit 1
fi
# Wayland's headers (and the generated protocol code) stay in its backend
# and in KDE's ports built on it.
hits=$(git ls-files src | grep -v -E '^src/platform/(wayland|kde)/' |
  xargs -r grep -n -E '#include *[<"](wayland-|xkbcommon/|[a-z0-9-]+-client-protocol\.h)' || true)
if [ -n "$hits" ]; then
  echo "Wayland headers outside the Wayland backend:"; echo "$hits"; exit 1
fi
