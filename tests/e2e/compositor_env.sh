# Sourced by the Wayland session scripts (swaysession.sh, gnomesession.sh):
# a temporary session folder with HOME, the XDG folders and a private
# runtime folder, the C locale and no accessibility bridge, no display of
# the caller's; stop_compositor (run on exit) ends $compositor_pid with TERM,
# then KILL after 2 s, and removes the folder.
# Usage: source compositor_env.sh NAME   (sets session_root)
session_root=$(mktemp -d "/tmp/pelta-$1.XXXXXX")
compositor_pid=
stop_compositor() {
  if [ -n "$compositor_pid" ] && kill -0 "$compositor_pid" 2>/dev/null; then
    kill -TERM "$compositor_pid"
    for _ in $(seq 1 20); do
      kill -0 "$compositor_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$compositor_pid" 2>/dev/null || true
  fi
  rm -rf "$session_root"
}
trap stop_compositor EXIT
export HOME=$session_root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$session_root/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
