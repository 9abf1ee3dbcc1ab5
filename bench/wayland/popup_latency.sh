#!/usr/bin/env bash
# Hotkey -> popup mapped on a private headless sway, with the real program
# (run through tests/e2e/swaysession.sh). Usage:
#   tests/e2e/swaysession.sh bench/wayland/popup_latency.sh BUILD_DIR [RUNS]
# BUILD_DIR is a build with the desktop backends and the test helpers
# (pelta, pelta-cli, tests/wayland/wayland_send_keys, tests/e2e/
# e2e_paste_target: the window in front). The shortcut is a sway binding
# that runs "pelta --show-popup", so each press starts a second process
# that hands the request to the running one. Each run starts the program
# afresh and times its first press once the popup page has loaded: the
# press (the virtual keyboard's keys sent) to the program's "popup mapped"
# log line. Prints the median and p99 with the load average beside them.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-11}
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
data=$HOME/bench-data
source "$(dirname "$0")/../../tests/e2e/lib.sh"
cli() { "$build/src/cli/pelta-cli" --data-dir "$data" "$@"; }
keys() { "$build/tests/wayland/wayland_send_keys" "$@"; }
logged() { grep -q "$1" "$data/pelta.log"; }
in_tree() { swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }
mapped_count() { grep -c "popup mapped" "$data/pelta.log" || true; }
ready_count() { grep -c "popup page ready" "$data/pelta.log" || true; }
load() { cut -d' ' -f1 /proc/loadavg; }
now_ms() { date +%s%3N; }

pid=
target=
stop_pelta() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
trap 'stop_pelta; kill $target 2>/dev/null || true' EXIT

# First start: consent through the welcome page's focused button.
"$build/pelta" --data-dir "$data" >"$HOME/pelta.out" 2>&1 &
pid=$!
wait_for "the settings window" 120 in_tree "Pelta Settings"
wait_for "consent through the welcome page" 120 press_start_recording
stop_pelta
# The popup opens over an application window, as it would in use.
GDK_BACKEND=wayland "$build/tests/e2e/e2e_paste_target" "$HOME/pasted.txt" &
target=$!
wait_for "the window in front" 60 in_tree "Pelta paste target"

latencies=()
loads=()
for _ in $(seq 1 "$runs"); do
  ready=$(ready_count)
  "$build/pelta" --data-dir "$data" --autostart >>"$HOME/pelta.out" 2>&1 &
  pid=$!
  page_loaded() { [ "$(ready_count)" -gt "$ready" ]; }
  wait_for "the popup page" 120 page_loaded
  sleep 3  # idle, the binding set
  before=$(mapped_count)
  start=$(now_ms)
  keys ctrl+alt+v
  shown() { [ "$(mapped_count)" -gt "$before" ]; }
  wait_for "the popup" 30 shown
  mapped=$(awk '/popup mapped/ { t = $1 } END { print t }' "$data/pelta.log")
  latencies+=($((mapped - start)))
  loads+=("$(load)")
  stop_pelta
done
printf '%s\n' "${latencies[@]}" | sort -n | awk -v lo="$(printf '%s\n' "${loads[@]}" | sort -n | head -n1)" \
  -v hi="$(printf '%s\n' "${loads[@]}" | sort -n | tail -n1)" '{ v[NR] = $1 } END {
    printf "hotkey -> popup mapped (sway binding): median %s ms, p99 %s ms (%d runs, load %s-%s)\n",
      v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.999)], NR, lo, hi }'
