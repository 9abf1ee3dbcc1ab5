#!/usr/bin/env bash
# Runs a command in a private X session: Xvfb on a free display, the
# openbox window manager and a session D-Bus (dbus-run-session) with the
# tests' private bus configuration, which starts no service installed on
# the machine. The command's exit status is returned; the session is
# stopped afterwards.
#   scripts/with-xvfb.sh ctest --preset asan -L x11
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  repo=$(cd "$(dirname "$0")/.." && pwd)
  exec dbus-run-session --config-file="$repo/tests/support/session-bus.conf" -- "$0" --inside "$@"
fi
shift
exec 3>&1
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"; rm -f "$fifo"
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm" "$xvfb" 2>/dev/null || true
wait "$wm" "$xvfb" 2>/dev/null || true
exit "$status"
