#!/usr/bin/env bash
# Start-up time, popup latency and memory of the real program, for one
# build or several compared in one run on a private X desktop (Xvfb,
# openbox and a private session bus, as the end-to-end tests use). Usage:
#   bench/desktop/startup_memory.sh BUILD_DIR [BUILD_DIR...] [--runs N]
# e.g. bench/desktop/startup_memory.sh build/release-before build/release
# Each BUILD_DIR is a release build with benchmarks (it holds
# bench/desktop/bench_popup_latency). The builds' start-ups take turns, so a
# change in the machine's load falls on all of them alike. Prints, per
# build, medians and p99 (with the load average range beside them) of:
#   start -> "clipboard listener registered" (tray and listener up),
#   start -> "popup page ready" (the hidden popup's page loaded),
#   hotkey -> popup mapped, -> popup active, -> popup first drawn,
# and the RSS, PSS and private dirty memory of every process of the program (pelta, its WebKit
# processes and their sandbox helpers) with 10,000 items: idle after one
# popup show, with the settings window open, and after it closed again.
# The web sandbox stays on where the machine allows it, as in use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Outside a private desktop: start one and run inside it.
if [ -z "${PELTA_BENCH_SESSION:-}" ]; then
  export PELTA_BENCH_SESSION=1
  exec "$here/../../tests/e2e/xsession.sh" "$here/startup_memory.sh" "$@"
fi

# At least two: the first start reads memory, the second times the popup.
builds=() runs=11
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
if [ ${#builds[@]} -eq 0 ] || [ "$runs" -lt 2 ]; then
  echo "usage: $0 BUILD_DIR [BUILD_DIR...] [--runs N (2 or more)]" >&2
  exit 2
fi

# Generous: the machine may be loaded.
wait_seconds=60
# Idle: the pages settle, and WebKit's memory-pressure check (every 10 s)
# has run, before memory is read.
settle_seconds=12

pid=
# Ends the running program (and with it its WebKit processes); anything
# left after the wait is killed.
stop_pelta() {
  [ -n "$pid" ] || return 0
  local tree
  tree=$(descendants "$pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 $((wait_seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" $tree 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
trap stop_pelta EXIT

# wait_for and the window helpers of the end-to-end tests.
source "$here/../../tests/e2e/lib.sh"
load() { cut -d' ' -f1 /proc/loadavg; }
ms_now() { date +%s%3N; }
log_time() { awk -v what="$2" 'index($0, what) { t = $1 } END { print t }' "$1"; }
# Every process below $1 (the web processes run under bubblewrap, a level
# further down).
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# The generated history, made once by the first build's helper and copied
# fresh before every start, so every build starts on the same file.
source "$here/history_seed.sh"
seed=$HOME/bench-seed
seed_history "${builds[0]}" "$seed"

# memory STATE B: one "B|STATE|NAME RSS PSS DIRTY" line (MiB) per process
# of the running program and one for all of them, into $results. DIRTY (the
# process's private dirty pages: its heaps and relocated library data) does
# not move with other programs mapping the same libraries, as PSS does on a
# busy machine.
results=$(mktemp)
memory() {
  local state=$1 b=$2 p name rss pss dirty all_rss=0 all_pss=0 all_dirty=0
  for p in $pid $(descendants "$pid"); do
    [ -r "/proc/$p/smaps_rollup" ] || continue
    name=$(tr -d ' ' <"/proc/$p/comm")
    rss=$(awk '/^Rss:/ { print $2 }' "/proc/$p/smaps_rollup")
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup")
    dirty=$(awk '/^Private_Dirty:/ { print $2 }' "/proc/$p/smaps_rollup")
    [ -n "$rss" ] || continue
    echo "$b|$state|$name $((rss / 1024)) $((pss / 1024)) $((dirty / 1024))" >>"$results"
    all_rss=$((all_rss + rss)) all_pss=$((all_pss + pss)) all_dirty=$((all_dirty + dirty))
  done
  echo "$b|$state|all processes $((all_rss / 1024)) $((all_pss / 1024)) $((all_dirty / 1024))" >>"$results"
}

# The first start of each build: memory in its three states and pelta's
# largest mappings.
measure_memory() {
  local b=$1 build=${builds[$1]} data=$2
  # The page settles, the popup shows once, then idle.
  sleep "$settle_seconds"
  "$build/bench/desktop/bench_popup_latency" 1 >/dev/null
  sleep "$settle_seconds"
  memory "idle after one popup show" "$b"
  echo "  largest mappings of pelta (RSS kB):"
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ { rss[name == "" ? "[anon]" : name] += $2 }
       END { for (n in rss) print rss[n], n }' "/proc/$pid/smaps" | sort -rn | awk 'NR <= 8' |
    sed 's/^/    /'
  # The settings window: a second start opens it in the running program.
  "$build/pelta" --data-dir "$data"
  wait_for "the settings window" "$wait_seconds" window_shown "Pelta Settings"
  sleep "$settle_seconds"
  memory "settings window open" "$b"
  activate "Pelta Settings" key --clearmodifiers alt+F4
  wait_for "the settings window to close" "$wait_seconds" window_gone "Pelta Settings"
  sleep "$settle_seconds"
  memory "settings window closed again" "$b"
}

declare -A ready page loads
for run in $(seq 1 "$runs"); do
  for b in "${!builds[@]}"; do
    build=${builds[$b]}
    data=$HOME/bench-data-$b
    rm -rf "$data"
    cp -r "$seed" "$data"
    loads[$b]+="$(load) "
    start=$(ms_now)
    "$build/pelta" --data-dir "$data" --autostart >/dev/null 2>&1 &
    pid=$!
    logged() { grep -q "$1" "$data/pelta.log"; }
    wait_for "the clipboard listener" "$wait_seconds" logged "clipboard listener registered"
    wait_for "the popup page" "$wait_seconds" logged "popup page ready"
    ready[$b]+="$(($(log_time "$data/pelta.log" "clipboard listener registered") - start)) "
    page[$b]+="$(($(log_time "$data/pelta.log" "popup page ready") - start)) "
    if [ "$run" -eq 1 ]; then
      echo "$build:"
      measure_memory "$b" "$data"
    elif [ "$run" -eq 2 ]; then
      # Popup latency on the hotkey, the page loaded and idle, in a start of
      # its own: the helper finds the popup by its title before its first
      # show, and a second helper run after the show timed out waiting.
      sleep "$settle_seconds"
      "$build/bench/desktop/bench_popup_latency" "$runs" >"$HOME/latency-$b.txt"
    fi
    stop_pelta
  done
done

# stats: median and p99 of the numbers on standard input.
stats() {
  tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)];
    p = v[int(NR * 0.99 + 0.999)]; printf "median %s ms, p99 %s ms (%d runs)", m, p, NR }'
}
load_range() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "load %s-%s", v[1], v[NR] }'; }
for b in "${!builds[@]}"; do
  lat=$HOME/latency-$b.txt
  echo
  echo "${builds[$b]}:"
  echo "  start -> tray and listener running: $(stats <<<"${ready[$b]}"); $(load_range <<<"${loads[$b]}")"
  echo "  start -> popup page loaded:         $(stats <<<"${page[$b]}")"
  echo "  hotkey -> popup mapped:             $(cut -d' ' -f1 "$lat" | stats)"
  echo "  hotkey -> popup active (focused):   $(cut -d' ' -f2 "$lat" | stats)"
  echo "  hotkey -> popup first drawn:        $(cut -d' ' -f3 "$lat" | stats)"
done

# The memory table: a row per state and process, RSS, PSS and private
# dirty (MiB) per build.
echo
echo "memory (MiB), 10,000 items:"
for b in "${!builds[@]}"; do echo "  build $((b + 1)): ${builds[$b]}"; done
printf '%-32s' "state / process"
for b in "${!builds[@]}"; do printf '  %26s' "build $((b + 1)) RSS / PSS / dirty"; done
echo
for state in "idle after one popup show" "settings window open" "settings window closed again"; do
  echo "$state"
  # Process names in the order first seen, over all builds.
  awk -F'|' -v s="$state" '$2 == s { sub(/ [0-9]+ [0-9]+ [0-9]+$/, "", $3); if (!seen[$3]++) print $3 }' \
    "$results" | sort -s -k1,1 | awk '/^all / { last = $0; next } { print } END { if (last != "") print last }' |
    while read -r name; do
      printf '  %-30s' "$name"
      for b in "${!builds[@]}"; do
        # Several processes may share a name (two web processes): summed.
        awk -F'|' -v b="$b" -v s="$state" -v n="$name" '$1 == b && $2 == s {
            m = $3; sub(/ [0-9]+ [0-9]+ [0-9]+$/, "", m); if (m != n) next
            split($3, f, " "); k = length(f); r += f[k - 2]; p += f[k - 1]; u += f[k]; c++ }
          END { if (c) printf "  %26s", r " / " p " / " u; else printf "  %26s", "-" }' "$results"
      done
      echo
    done
done
rm -f "$results"
