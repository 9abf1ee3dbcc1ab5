#!/usr/bin/env bash
# The steps on a private headless sway (run by swaysession.sh): the
# program picks the Wayland backend, records a copy made with wl-copy with
# the app in front as its source, sets its shortcut as a sway binding that
# opens the popup.
# Usage: sway_steps.sh BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
BUILD=$1
ARTIFACTS=$2
source "$(dirname "$0")/lib.sh"

export PELTA_DATA=$HOME/pelta-data
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
cli() { "$BUILD/src/cli/pelta-cli" --data-dir "$PELTA_DATA" "$@"; }
keys() { "$BUILD/tests/wayland/wayland_send_keys" "$@"; }
wshot() { grim "$ARTIFACTS/$1.png"; }
in_tree() { swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }
logged() { grep -q "$1" "$PELTA_DATA/pelta.log"; }

pelta_pid=
target_pid=
stop_all() {
  for pid in $pelta_pid $target_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/pelta-sway.log" 2>/dev/null || true
}
trap stop_all EXIT

"$BUILD/pelta" --data-dir "$PELTA_DATA" >"$ARTIFACTS/pelta-sway.out" 2>&1 &
pelta_pid=$!
wait_for "the session line in the log" 60 logged "session: sway — Capture: yes; Paste keys: yes; Hotkey: set in sway; Source apps: yes"
pass "sway: the Wayland backend, with every port working"

# First start: the settings window opens on the welcome page, and Return
# (its focused button, "Start recording") gives consent.
wait_for "the settings window" 60 in_tree "Pelta Settings"
consented() { cli call get_status | grep -q '"consentGiven":true'; }
press_start_recording() {
  keys return
  for _ in $(seq 1 10); do
    consented && return 0
    sleep 0.1
  done
  return 1
}
# The page may still be loading when the window maps: press until it counts.
wait_for "consent through the welcome page" 90 press_start_recording
wshot welcome-done
pass "sway: Return on the welcome page gives consent"

GDK_BACKEND=wayland "$BUILD/tests/e2e/e2e_paste_target" "$ARTIFACTS/pasted-sway.txt" &
target_pid=$!
wait_for "the paste target window" 30 in_tree "Pelta paste target"
has_item() {
  cli call search "{\"query\":\"$1\",\"filter\":\"all\",\"offset\":0,\"limit\":5}" | grep -q "$1"
}
printf 'e2e wayland apple' | wl-copy
wait_for "the wl-copy copy to become a row" 30 has_item "e2e wayland apple"
source_app=$(cli call search '{"query":"e2e wayland apple","filter":"all","offset":0,"limit":1}')
[[ "$source_app" == *e2e_paste_target* ]] || fail "the copy's source is not the app in front: $source_app"
pass "sway: a wl-copy copy is recorded with the app in front as its source"

# The default shortcut (Ctrl+Shift+V) is sway's binding now: pressing it
# runs "pelta --show-popup", and the running instance shows its popup.
wshot before-popup
# The popup is a layer surface (not in sway's tree): the screen changes.
popup_shown() {
  grim "$ARTIFACTS/probe.png" || return 1
  local changed
  changed=$(compare -metric AE "$ARTIFACTS/before-popup.png" "$ARTIFACTS/probe.png" null: 2>&1 || true)
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }'
}
keys ctrl+shift+v
wait_for "the popup on the shortcut" 60 popup_shown
sleep 3  # let the page paint before the screenshot
wshot popup
pass "sway: the shortcut opens the popup"

# Pasting with Enter from the popup is not part of this run yet: on
# headless sway the popup's page keeps the state it loaded with (the
# events sent to it since do not show), so its list is still empty.
