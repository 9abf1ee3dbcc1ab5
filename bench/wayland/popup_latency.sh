#!/usr/bin/env bash
# Hotkey -> popup mapped on a private headless sway, with the real program
# (run through tests/e2e/swaysession.sh). Usage:
#   tests/e2e/swaysession.sh bench/wayland/popup_latency.sh BUILD_DIR [RUNS]
# BUILD_DIR is a build with the desktop backends and the test helpers
# (pelta, pelta-cli, tests/wayland/wayland_send_keys). The shortcut is a
# sway binding that runs "pelta --show-popup", so each press starts a
# second process that hands the request to the running one. Times the
# press (the virtual keyboard's keys sent) to the program's "popup mapped"
# log line; prints the median and p99 with the load average beside them.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-21}
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
data=$HOME/bench-data
source "$(dirname "$0")/../../tests/e2e/lib.sh"
cli() { "$build/src/cli/pelta-cli" --data-dir "$data" "$@"; }
keys() { "$build/tests/wayland/wayland_send_keys" "$@"; }
logged() { grep -q "$1" "$data/pelta.log"; }
mapped_count() { grep -c "popup mapped" "$data/pelta.log" || true; }
load() { cut -d' ' -f1 /proc/loadavg; }
now_ms() { date +%s%3N; }

# Consent given (as a past session did), so the program starts quietly.
mkdir -p "$data"
cli call update_settings "{\"settings\":$(cli call get_settings |
  python3 -c 'import json, sys; s = json.load(sys.stdin); s["consentGiven"] = True; s["recordingEnabled"] = True; print(json.dumps(s))')}" >/dev/null
"$build/pelta" --data-dir "$data" --autostart >"$HOME/pelta.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_for "the popup page" 120 logged "popup page ready"
wait_for "the sway binding" 60 logged "session: sway"
sleep 2  # idle

latencies=()
loads=()
for _ in $(seq 1 "$runs"); do
  before=$(mapped_count)
  start=$(now_ms)
  keys ctrl+shift+v
  shown() { [ "$(mapped_count)" -gt "$before" ]; }
  wait_for "the popup" 30 shown
  mapped=$(awk '/popup mapped/ { t = $1 } END { print t }' "$data/pelta.log")
  latencies+=($((mapped - start)))
  loads+=("$(load)")
  keys escape
  sleep 0.5
done
printf '%s\n' "${latencies[@]}" | sort -n | awk -v lo="$(printf '%s\n' "${loads[@]}" | sort -n | head -n1)" \
  -v hi="$(printf '%s\n' "${loads[@]}" | sort -n | tail -n1)" '{ v[NR] = $1 } END {
    printf "hotkey -> popup mapped (sway binding): median %s ms, p99 %s ms (%d runs, load %s-%s)\n",
      v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.999)], NR, lo, hi }'
