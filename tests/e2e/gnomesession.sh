#!/usr/bin/env bash
# Runs a command on a private headless GNOME compositor (mutter, one
# 1280x800 virtual monitor, XWayland) with its own session bus and a
# temporary HOME and XDG folders, removed afterwards. The command sees
# WAYLAND_DISPLAY, DISPLAY (XWayland's) and XDG_CURRENT_DESKTOP=GNOME.
# Run as root, the whole session (bus, mutter, the command) runs as the
# ordinary test user of lib.sh, which must reach the command's files
# (run.sh prepares that). When mutter cannot start here, prints why and
# exits 77 (skipped).
# Usage: gnomesession.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

if ! command -v mutter >/dev/null || ! command -v Xwayland >/dev/null; then
  echo "SKIP: mutter or Xwayland is not installed" >&2
  exit 77
fi
# XWayland puts its socket here; it must be world-writable with the sticky
# bit (made so before leaving root, where the folder is missing).
mkdir -p /tmp/.X11-unix 2>/dev/null || true
if [ "$(stat -c %a /tmp/.X11-unix 2>/dev/null)" != 1777 ]; then
  chmod 1777 /tmp/.X11-unix 2>/dev/null || {
    echo "SKIP: /tmp/.X11-unix is not mode 1777 and cannot be made so (XWayland needs it)" >&2
    exit 77
  }
fi
rerun_as_test_user "$here/$(basename "$0")" "$@"

# mutter needs a session bus: the rest runs inside a private one that
# starts no installed service on demand (tests/support/session-bus.conf).
if [ -z "${PELTA_GNOME_SESSION_BUS:-}" ]; then
  exec dbus-run-session --config-file="$here/../support/session-bus.conf" -- \
    env PELTA_GNOME_SESSION_BUS=1 "$here/gnomesession.sh" "$@"
fi

source "$here/compositor_env.sh" gnomesession
# GSettings (mutter's own, and ours) keep to a file in the session's HOME.
export GSETTINGS_BACKEND=keyfile
wayland_name=pelta-gnome-$$
mutter --headless --wayland --virtual-monitor 1280x800 \
  --wayland-display="$wayland_name" >"$session_root/mutter.log" 2>&1 &
compositor_pid=$!

# Ready once XWayland answers on the display mutter names in its log (the
# socket appears before the server serves it).
display=
for _ in $(seq 1 300); do
  if ! kill -0 "$compositor_pid" 2>/dev/null; then break; fi
  display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$session_root/mutter.log" |
    head -n1)
  # XWayland admits the clients of the cookie file mutter writes for it.
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1 || true)
  export XAUTHORITY
  if [ -n "$display" ] && [ -n "$XAUTHORITY" ] && [ -S "$XDG_RUNTIME_DIR/$wayland_name" ] &&
    xdpyinfo -display "$display" >/dev/null 2>&1; then
    break
  fi
  display=
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "SKIP: headless mutter with XWayland did not start here; its log:" >&2
  cat "$session_root/mutter.log" >&2
  exit 77
fi
export WAYLAND_DISPLAY=$wayland_name DISPLAY=$display XDG_CURRENT_DESKTOP=GNOME
"$@"
