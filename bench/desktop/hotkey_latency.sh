#!/usr/bin/env bash
# Hotkey press -> popup mapped on a private X desktop (Xvfb, openbox and a
# private session bus, as the end-to-end tests use), with the real program
# and 10,000 items. Usage:
#   bench/desktop/hotkey_latency.sh BUILD_DIR [--runs N]
# BUILD_DIR is a release build with benchmarks and the test helpers (pelta,
# pelta-cli, bench/desktop/bench_popup_latency, bench_history_file,
# tests/e2e/e2e_paste_target). The program starts once with its timing log
# on (PELTA_LOG_TIMING=1); with a text window in front, the popup latency
# helper presses Ctrl+Alt+V with XTest N times (21 by default), each time
# waiting for the popup's MapNotify, focus and first paint, then closes it
# with Escape. Prints the median and max of press -> MapNotify, and where
# the time goes: the medians of the stretches between the program's timing
# lines (same monotonic clock as the press).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PELTA_BENCH_SESSION:-}" ]; then
  export PELTA_BENCH_SESSION=1
  exec "$here/../../tests/e2e/xsession.sh" "$here/hotkey_latency.sh" "$@"
fi

build= runs=21
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
if [ -z "$build" ] || [ "$runs" -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [--runs N]" >&2
  exit 2
fi

source "$here/../../tests/e2e/lib.sh"
source "$here/history_seed.sh"
data=$HOME/bench-data
seed_history "$build" "$data"

pid= target=
stop() {
  [ -z "$target" ] || kill "$target" 2>/dev/null || true
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
trap stop EXIT

# The window in front when the hotkey is pressed, as in use.
"$build/tests/e2e/e2e_paste_target" "$HOME/pasted.txt" &
target=$!
wait_for "the window in front" 60 window_shown "Pelta paste target"

PELTA_LOG_TIMING=1 "$build/pelta" --data-dir "$data" --autostart >"$HOME/pelta.out" 2>&1 &
pid=$!
logged() { grep -q "$1" "$data/pelta.log"; }
wait_for "the popup page" 120 logged "popup page ready"
# Idle: the page settles before the first press.
sleep 5
activate "Pelta paste target" key --clearmodifiers Escape
load_before=$(cut -d' ' -f1 /proc/loadavg)
"$build/bench/desktop/bench_popup_latency" "$runs" >"$HOME/latency.txt"
load_after=$(cut -d' ' -f1 /proc/loadavg)

echo "hotkey -> popup, $runs presses, load $load_before -> $load_after (ms):"
# Median and max of one column of latency.txt.
column_stats() {
  cut -d' ' -f"$1" "$HOME/latency.txt" | sort -n |
    awk '{ v[NR] = $1 } END { printf "median %.1f, max %.1f", v[int((NR + 1) / 2)], v[NR] }'
}
echo "  press -> MapNotify:      $(column_stats 1)"
echo "  press -> active window:  $(column_stats 2)"
echo "  press -> first drawn:    $(column_stats 3)"

# The split: for each press, the first line of every timing step after it
# (and before the next press), as ms after the press; medians per step, in
# the order the steps came.
echo "  where the time goes (median ms after the press, per step of the timing log):"
awk '
  FNR == NR { press[++n] = $4; next }
  $2 == "timing" { step = $3; for (i = 4; i < NF; ++i) step = step " " $i; t[++m] = $NF; s[m] = step }
  END {
    for (r = 1; r <= n; ++r) {
      delete seen
      for (k = 1; k <= m; ++k) {
        if (t[k] < press[r] || (r < n && t[k] >= press[r + 1]) || seen[s[k]]++) continue
        if (!(s[k] in order)) { order[s[k]] = ++steps; name[steps] = s[k] }
        values[s[k], ++count[s[k]]] = t[k] - press[r]
      }
    }
    for (j = 1; j <= steps; ++j) {
      st = name[j]; c = count[st]
      for (a = 1; a <= c; ++a) v[a] = values[st, a]
      for (a = 2; a <= c; ++a) { x = v[a]; for (b = a - 1; b >= 1 && v[b] > x; --b) v[b + 1] = v[b]; v[b + 1] = x }
      printf "    %-22s %7.1f (%d presses)\n", st, v[int((c + 1) / 2)], c
    }
  }' "$HOME/latency.txt" "$data/pelta.log"
