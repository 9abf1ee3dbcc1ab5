#!/usr/bin/env bash
# Runs a command on a private headless sway (no GPU, no input devices, one
# 1280x800 output) with its own session bus and a temporary HOME and XDG
# folders, removed afterwards. The bus is the tests' private one, which
# starts no service installed on the machine (desktop portals, the
# accessibility bus). Usage: swaysession.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

# sway refuses to run as root: as root the whole session (bus, sway, the
# command and what sway starts) runs as the ordinary test user of lib.sh,
# which must reach the command's files (run.sh prepares that). All of it,
# since the bus takes clients of its own user only: the program a sway key
# binding starts must reach the bus.
rerun_as_test_user "$here/$(basename "$0")" "$@"

# The bus comes first, so that sway and what it starts (the program its
# key bindings run) share it with the command, as in a desktop session.
if [ -z "${PELTA_SWAYSESSION_BUS:-}" ]; then
  export PELTA_SWAYSESSION_BUS=1
  exec dbus-run-session --config-file="$here/../support/session-bus.conf" \
    -- "$here/swaysession.sh" "$@"
fi

source "$here/compositor_env.sh" swaysession
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$session_root/sway.conf"
sway -c "$session_root/sway.conf" 2>"$session_root/sway.log" &
compositor_pid=$!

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

"$@"
