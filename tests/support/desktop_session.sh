#!/usr/bin/env bash
# Runs a command in a private desktop session: its own D-Bus session bus
# and, with --x, its own Xvfb display with openbox as window manager. Used
# as the launcher of test programs that need a session bus or a display.
#   desktop_session.sh [--x] COMMAND [ARGS...]
set -euo pipefail

# Memory that desktop libraries keep by design is not reported as a leak.
support=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$support/lsan_desktop.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if [ "${1:-}" != "--x" ]; then
  exec dbus-run-session -- "$@"
fi
shift

# Generous: the machine running the tests may be heavily loaded.
readonly wait_seconds=60
pids=()
workdir=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$workdir/display" \
  2>"$workdir/xvfb.log" &
pids+=($!)
deadline=$((SECONDS + wait_seconds))
until [ -s "$workdir/display" ] && [ "$(tail -c1 "$workdir/display" | od -An -c | tr -d ' ')" = '\n' ]; do
  if ((SECONDS > deadline)) || ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "desktop_session: Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1
  fi
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$workdir/display")"

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ((SECONDS > deadline)) || ! kill -0 "${pids[1]}" 2>/dev/null; then
    echo "desktop_session: openbox did not start" >&2; cat "$workdir/openbox.log" >&2; exit 1
  fi
  sleep 0.05
done

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
