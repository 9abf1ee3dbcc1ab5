#!/usr/bin/env bash
# Start-up time, popup latency and memory of the real program on a private
# X desktop (run through tests/e2e/xsession.sh). Usage:
#   tests/e2e/xsession.sh bench/desktop/startup_memory.sh BUILD_DIR [RUNS]
# BUILD_DIR is a release build with benchmarks (it holds
# bench/desktop/bench_popup_latency). Prints medians and p99, each with the
# load average at the time (the machine may be shared), of:
#   start -> "clipboard listener registered" (tray and listener up),
#   start -> "popup page ready" (the hidden popup's page loaded),
#   hotkey -> popup mapped, -> popup active, -> popup first drawn,
# and the resident memory at idle with 10,000 items: pelta's RSS and PSS,
# and the PSS of pelta with its WebKit processes, with the settings window
# closed, open, and closed again.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-11}
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# The memory maps of a process that is not dumpable are closed to other
# processes of the same user; pelta keeps dumps (and /proc) open with this.
export PELTA_ALLOW_CORE_DUMPS=1
data=$HOME/bench-data
cli="$build/src/cli/pelta-cli"
latency="$build/bench/desktop/bench_popup_latency"
# Generous: the machine may be loaded.
wait_seconds=60

pid=
# Ends the running program (and with it its WebKit processes); anything
# left after the wait is killed.
stop_pelta() {
  [ -n "$pid" ] || return 0
  local children
  children=$(pgrep -P "$pid" || true)
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 $((wait_seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" $children 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
trap stop_pelta EXIT

# wait_for and the window helpers of the end-to-end tests.
source "$(dirname "$0")/../../tests/e2e/lib.sh"
logged() { grep -q "$1" "$data/pelta.log"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# 10,000 generated items (prose, code and URLs of 50 to 2,000 characters,
# some images and favourites), made once and cached beside the helper.
mkdir -p "$data"
cp "$("$build/bench/desktop/bench_history_file" 10000)" "$data/pelta.db"
# Consent given (as a past session did), so a start with --autostart stays
# quiet in the tray: the figures are those of a sign-in start.
"$cli" --data-dir "$data" call update_settings "{\"settings\":$("$cli" --data-dir "$data" call get_settings |
  python3 -c 'import json, sys; s = json.load(sys.stdin); s["consentGiven"] = True; s["recordingEnabled"] = True; print(json.dumps(s))')}" >/dev/null
# (The start-up prune keeps at most 300 images, so a few less remain.)
echo "history: $("$cli" --data-dir "$data" call get_counts)"

ms_now() { date +%s%3N; }
log_time() { awk -v what="$2" 'index($0, what) { t = $1 } END { print t }' "$1"; }
# kB of a field of /proc/PID/smaps_rollup, summed over pelta and its children.
pss_all() {
  local total=0 kb
  for p in $pid $(pgrep -P "$pid"); do
    kb=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + kb))
  done
  echo $((total / 1024))
}
memory() {
  local rss pss
  rss=$(awk '/^Rss:/ { print int($2 / 1024) }' "/proc/$pid/smaps_rollup")
  pss=$(awk '/^Pss:/ { print int($2 / 1024) }' "/proc/$pid/smaps_rollup")
  echo "pelta RSS ${rss} MiB, PSS ${pss} MiB; pelta + WebKit processes PSS $(pss_all) MiB" \
    "($(($(pgrep -P "$pid" | wc -l) + 1)) processes; load $(load))"
}

ready=() page=() loads=()
for run in $(seq 1 "$runs"); do
  rm -f "$data/pelta.log"
  loads+=("$(load)")
  start=$(ms_now)
  "$build/pelta" --data-dir "$data" --autostart >/dev/null 2>&1 &
  pid=$!
  wait_for "the clipboard listener" "$wait_seconds" logged "clipboard listener registered"
  wait_for "the popup page" "$wait_seconds" logged "popup page ready"
  ready+=($(($(log_time "$data/pelta.log" "clipboard listener registered") - start)))
  page+=($(($(log_time "$data/pelta.log" "popup page ready") - start)))
  if [ "$run" -eq 1 ]; then
    sleep 5  # idle: let the pages settle before reading memory
    echo "idle, 10,000 items, settings window never opened: $(memory)"
    echo "  processes: $(ps -o pid=,rss=,comm= -p "$pid" $(pgrep -P "$pid" | sed 's/^/-p /') |
      tr -s ' ' | paste -sd';')"
    echo "  largest mappings of pelta (RSS kB):"
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ { rss[name == "" ? "[anon]" : name] += $2 }
         END { for (n in rss) print rss[n], n }' "/proc/$pid/smaps" | sort -rn | awk 'NR <= 8' |
      sed 's/^/    /'
    # Popup latency on the hotkey, the page loaded and idle.
    "$latency" "$runs" >"$HOME/latency.txt"
    # The settings window: a second start opens it in the running program.
    "$build/pelta" --data-dir "$data"
    wait_for "the settings window" "$wait_seconds" window_shown "Pelta Settings"
    sleep 5
    echo "settings window open: $(memory)"
    xdotool windowactivate --sync "$(window_id "Pelta Settings")" key --clearmodifiers alt+F4
    wait_for "the settings window to close" "$wait_seconds" window_gone "Pelta Settings"
    sleep 5
    echo "settings window closed again: $(memory)"
  fi
  stop_pelta
done

# stats: median and p99 of the numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)];
    printf "median %s ms, p99 %s ms (%d runs)\n", m, p, NR }'
}
load_range() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "load %s-%s", v[1], v[NR] }'; }
echo "start -> tray and listener running: $(printf '%s\n' "${ready[@]}" | stats); $(load_range "${loads[@]}")"
echo "start -> popup page loaded:         $(printf '%s\n' "${page[@]}" | stats)"
echo "hotkey -> popup mapped:             $(cut -d' ' -f1 "$HOME/latency.txt" | stats)"
echo "hotkey -> popup active (focused):   $(cut -d' ' -f2 "$HOME/latency.txt" | stats)"
echo "hotkey -> popup first drawn:        $(cut -d' ' -f3 "$HOME/latency.txt" | stats)"
