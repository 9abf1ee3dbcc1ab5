#!/usr/bin/env bash
# Runs a command on a private headless sway (no GPU, no input devices, one
# 1280x800 output) with its own session bus and a temporary HOME and XDG
# folders, removed afterwards. sway refuses to run as root: as root it
# runs in a user namespace of its own. Usage: swaysession.sh COMMAND [ARGS...]
set -euo pipefail

session_root=$(mktemp -d /tmp/pelta-swaysession.XXXXXX)
sway_pid=
stop_sway() {
  if [ -n "$sway_pid" ] && kill -0 "$sway_pid" 2>/dev/null; then
    kill -TERM "$sway_pid"
    for _ in $(seq 1 20); do
      kill -0 "$sway_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$session_root"
}
trap stop_sway EXIT
export HOME=$session_root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$session_root/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$session_root/sway.conf"
launcher=()
[ "$(id -u)" -ne 0 ] || launcher=(unshare --user)
"${launcher[@]}" sway -c "$session_root/sway.conf" 2>"$session_root/sway.log" &
sway_pid=$!

# Started once its IPC answers, not when its socket appears.
for _ in $(seq 1 300); do
  sock=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
  if [ -n "$sock" ] && swaymsg -s "$sock" -t get_outputs >/dev/null 2>&1; then break; fi
  sock=
  sleep 0.1
done
if [ -z "$sock" ]; then
  echo "FAIL: headless sway did not start" >&2
  cat "$session_root/sway.log" >&2
  exit 1
fi
export SWAYSOCK=$sock
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-[0-9] | head -n1)")
export WAYLAND_DISPLAY

dbus-run-session -- "$@"
