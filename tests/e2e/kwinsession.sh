#!/usr/bin/env bash
# Runs a command on a private KWin (kwin_wayland --virtual: no GPU, no
# input devices, one 1280x800 output, no XWayland) with its own session
# bus and a temporary HOME and XDG folders, removed afterwards, as an
# ordinary user. The command sees WAYLAND_DISPLAY and
# XDG_CURRENT_DESKTOP=KDE, as in a Plasma session; a program of it that
# asks KWin for its restricted interfaces (fake input, the window list)
# needs a .desktop file naming it in $XDG_DATA_HOME/applications, as an
# installed one has. Where KWin is not installed, says so and exits 77.
# Usage: kwinsession.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

# KWin reads a client's /proc/PID/exe to grant it those interfaces, and
# root reads every process's: as root the whole session (bus, KWin, the
# command) runs as the test user, so that it meets what a user's does.
rerun_as_test_user "$here/$(basename "$0")" "$@"

if [ -z "${PELTA_KWINSESSION_BUS:-}" ]; then
  exec dbus-run-session --config-file="$here/../support/session-bus.conf" -- \
    env PELTA_KWINSESSION_BUS=1 "$0" "$@"
fi

if [ ! -x /usr/bin/kwin_wayland ]; then
  echo "SKIP: kwin_wayland is not installed (apt-get install kwin-wayland)" >&2
  exit 77
fi

source "$here/compositor_env.sh" kwinsession
# The packaged binary carries a file capability (cap_sys_resource) that a
# container may refuse to run: a copy has none. KWin loads its own Qt
# platform only under its own name, so the copy keeps it.
cp /usr/bin/kwin_wayland "$session_root/kwin_wayland"
unset QT_QPA_PLATFORM
"$session_root/kwin_wayland" --virtual --no-lockscreen --socket pelta-kwin --width 1280 \
  --height 800 "touch $session_root/ready" 2>"$session_root/kwin.log" &
compositor_pid=$!

# Started once it ran the program given to it (it does so after its
# Wayland globals exist), not when its socket appears.
for _ in $(seq 1 300); do
  [ -e "$session_root/ready" ] && break
  kill -0 "$compositor_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$session_root/ready" ]; then
  echo "FAIL: kwin_wayland --virtual did not start" >&2
  cat "$session_root/kwin.log" >&2
  exit 1
fi
export WAYLAND_DISPLAY=pelta-kwin XDG_CURRENT_DESKTOP=KDE

"$@"
