#!/usr/bin/env bash
# Runs a command on a private desktop: a fresh Xvfb display, the openbox
# window manager and a session bus (dbus-run-session), with a temporary
# HOME and XDG folders. Usage: xsession.sh COMMAND [ARGS...]
# The command's exit status is the script's; everything started here is
# stopped again by its process id.
set -euo pipefail

session_root=$(mktemp -d /tmp/pelta-xsession.XXXXXX)
export HOME=$session_root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$session_root/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No accessibility bus: nothing here reads it, and it costs a process.
export NO_AT_BRIDGE=1
# The same numbers and case rules whatever the machine's locale.
export LC_ALL=C.UTF-8

pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$session_root"
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
  3>"$session_root/display" >"$session_root/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 300); do
  display=$(head -n1 "$session_root/display" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "xsession: Xvfb did not start" >&2; cat "$session_root/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

openbox >"$session_root/openbox.log" 2>&1 &
pids+=($!)
# The window manager is running once it has claimed the root window.
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

dbus-run-session -- "$@"
