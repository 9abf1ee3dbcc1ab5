#!/usr/bin/env bash
# Runs a command on a private desktop (scripts/with-xvfb.sh: a fresh Xvfb
# display, openbox and a session bus) with a temporary HOME and XDG
# folders, removed afterwards. Usage: xsession.sh COMMAND [ARGS...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

session_root=$(mktemp -d /tmp/pelta-xsession.XXXXXX)
trap 'rm -rf "$session_root"' EXIT
export HOME=$session_root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$session_root/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No accessibility bus: nothing here reads it, and it costs a process.
export NO_AT_BRIDGE=1
# A Wayland session around the run would make the program pick Wayland.
unset WAYLAND_DISPLAY
# The same numbers and case rules whatever the machine's locale.
export LC_ALL=C.UTF-8

"$repo/scripts/with-xvfb.sh" "$@"
