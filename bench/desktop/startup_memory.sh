#!/usr/bin/env bash
# Start-up time and idle memory of the real program on a private X desktop
# (run through tests/e2e/xsession.sh). Usage:
#   tests/e2e/xsession.sh bench/desktop/startup_memory.sh BUILD_DIR [RUNS]
# Prints medians and p99 of: start to "clipboard listener registered" (tray
# and listener up), start to "popup page ready", and the idle resident
# memory with 10,000 items of pelta alone and of all its processes (PSS).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-11}
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
data=$HOME/bench-data
cli="$build/src/cli/pelta-cli"

# 10,000 items, written in one transaction (the triggers keep the index).
"$cli" --data-dir "$data" call get_counts >/dev/null
python3 - "$data/pelta.db" <<'PY'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
now = int(time.time() * 1000)
with db:
    db.executemany(
        "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, favorite, kind)"
        " VALUES (?, ?, ?, 1, ?, ?, 0, 'text')",
        ((f"bench item {i} the quick brown fox jumps over the lazy dog", f"bench-{i}", 55, now - i, now - i)
         for i in range(10000)))
PY
# Consent given (as a past session did), so a start with --autostart stays
# quiet in the tray: the figures are those of a sign-in start.
"$cli" --data-dir "$data" call update_settings \
  "{\"settings\":$("$cli" --data-dir "$data" call get_settings)}" >/dev/null
python3 - "$data/pelta.db" <<'PY'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
key, value = db.execute("SELECT key, value FROM settings").fetchone()
settings = json.loads(value)
settings["consentGiven"] = True
settings["recordingEnabled"] = True
with db:
    db.execute("UPDATE settings SET value = ? WHERE key = ?", (json.dumps(settings), key))
PY

ms_now() { date +%s%3N; }
log_time() { awk -v what="$2" 'index($0, what) { t = $1 } END { print t }' "$1"; }
ready=() page=() rss=() pss_all=()
for run in $(seq 1 "$runs"); do
  rm -f "$data/pelta.log"
  start=$(ms_now)
  "$build/pelta" --data-dir "$data" --autostart >/dev/null 2>&1 &
  pid=$!
  until grep -q "popup page ready" "$data/pelta.log" 2>/dev/null; do sleep 0.01; done
  ready+=($(($(log_time "$data/pelta.log" "clipboard listener registered") - start)))
  page+=($(($(log_time "$data/pelta.log" "popup page ready") - start)))
  if [ "$run" -eq 1 ]; then
    sleep 5  # idle: let the pages settle before reading memory
    rss=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status")
    total=0
    for p in $pid $(pgrep -P "$pid"); do
      kb=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
      total=$((total + kb))
    done
    echo "idle memory with 10,000 items: pelta RSS ${rss} MiB; pelta + web + network processes PSS $((total / 1024)) MiB"
    echo "processes: $(ps -o pid=,rss=,comm= -p "$pid" $(pgrep -P "$pid" | sed 's/^/-p /') | tr -s ' ' | paste -sd';')"
  fi
  kill "$pid"
  wait "$pid" || true
done

stats() {
  sort -n | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999)]; printf "median %d ms, p99 %d ms (%d runs)\n", m, p, NR }'
}
echo "start -> tray and listener running: $(printf '%s\n' "${ready[@]}" | stats)"
echo "start -> popup page loaded:         $(printf '%s\n' "${page[@]}" | stats)"
