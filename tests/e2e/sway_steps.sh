#!/usr/bin/env bash
# The steps on a private headless sway (run by swaysession.sh): the
# program picks the Wayland backend, records a copy made with wl-copy with
# the app in front as its source, sets its shortcut as a sway binding that
# opens the popup, pastes from the popup into a Wayland GTK window (a
# snippet's {cursor} too) and records that window's own Ctrl+C.
# Usage: sway_steps.sh BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
BUILD=$1
ARTIFACTS=$2
source "$(dirname "$0")/lib.sh"

export PELTA_DATA=$HOME/pelta-data
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# A steady caret, so that two screenshots of a settled page are the same.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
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

# The session runs as an ordinary user, the program's too: its memory map
# is readable for the GL check below.
"$BUILD/pelta" --data-dir "$PELTA_DATA" >"$ARTIFACTS/pelta-sway.out" 2>&1 &
pelta_pid=$!
wait_for "the session line in the log" 60 logged "session: sway — Capture: yes; Paste keys: yes; Hotkey: set in sway; Source apps: yes"
pass "sway: the Wayland backend, with every port working"

# First start: the settings window opens on the welcome page, and Return
# (its focused button, "Start recording") gives consent.
wait_for "the settings window" 60 in_tree "Pelta Settings"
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

# The default shortcut (Ctrl+Alt+V) is sway's binding now: pressing it
# runs "pelta --show-popup", and the running instance shows its popup.
printf 'e2e wayland banana' | wl-copy
wait_for "the second copy to become a row" 30 has_item "e2e wayland banana"
wshot before-popup
# The popup is a layer surface (not in sway's tree): the program's log
# says when it maps, and the screen shows it.
popup_shows() { [ "$(grep -c 'popup mapped' "$PELTA_DATA/pelta.log")" -gt "$1" ]; }
popup_hides() { [ "$(grep -c 'popup unmapped' "$PELTA_DATA/pelta.log")" -gt "$1" ]; }
popup_on_screen() {
  grim "$ARTIFACTS/probe.png" || return 1
  local changed
  changed=$(compare -metric AE "$ARTIFACTS/before-popup.png" "$ARTIFACTS/probe.png" null: 2>&1 || true)
  awk -v n="$changed" 'BEGIN { exit !(n + 0 > 10000) }'
}
# open_popup: the shortcut shows the popup; its page has drawn when two
# frames in a row are the same and differ from the screen before.
frame() { grim - | md5sum | cut -c1-32; }
settled() {
  local a b
  a=$(frame) && [ "$a" != "$1" ] && sleep 0.3 && b=$(frame) && [ "$a" = "$b" ]
}
open_popup() {
  local shown hidden before
  shown=$(grep -c 'popup mapped' "$PELTA_DATA/pelta.log" || true)
  before=$(frame)
  keys ctrl+alt+v
  wait_for "the popup on the shortcut" 60 popup_shows "$shown"
  wait_for "the popup page to paint" 30 settled "$before"
}
# filter_popup CHORD...: types into the popup (wayland_send_keys chords)
# and waits until its list changed and settled.
filter_popup() {
  local unfiltered
  unfiltered=$(frame)
  keys "$@"
  wait_for "the list to filter" 30 settled "$unfiltered"
}

open_popup
popup_on_screen || fail "the popup is not on the screen"
wshot popup
pass "sway: the shortcut opens the popup"
no_gl_in "$pelta_pid" || fail "sway: the program loaded Mesa's GL"
pass "sway: the popup is drawn, and the program itself loads no GL driver"

# Typing goes to the search field; Enter pastes the selected row into the
# window that was in front.
target_holds() { [ "$(cat "$ARTIFACTS/pasted-sway.txt" 2>/dev/null)" = "$1" ]; }
hidden=$(grep -c 'popup unmapped' "$PELTA_DATA/pelta.log" || true)
filter_popup a p p l e
wshot popup-filtered
keys return
wait_for "the item to be pasted into the target" 30 target_holds "e2e wayland apple"
wait_for "the popup to hide" 10 popup_hides "$hidden"
wshot pasted
pass "sway: typing filters and Enter pastes the item into a Wayland GTK window"

# A snippet's {cursor}: the caret ends at the marker, the caret steps
# waiting for the target to fetch the pasted text.
cli call create_snippet '{"name":"e2e caret","content":"ab {cursor}cdefg"}' >/dev/null
keys ctrl+a backspace
wait_for "the target's entry to empty" 10 target_holds ""
open_popup
hidden=$(grep -c 'popup unmapped' "$PELTA_DATA/pelta.log" || true)
filter_popup ctrl+3
keys return
wait_for "the snippet in the target" 30 target_holds "ab cdefg"
wait_for "the popup to hide" 10 popup_hides "$hidden"
# The caret steps are the program's last keys: the next key waits for them.
caret_at() { [ "$(cat "$ARTIFACTS/pasted-sway.txt.caret" 2>/dev/null)" = "$1" ]; }
wait_for "the caret at the snippet's cursor" 10 caret_at 3
keys x
wait_for "the typed x at the snippet's cursor" 10 target_holds "ab xcdefg" ||
  fail "the entry holds '$(cat "$ARTIFACTS/pasted-sway.txt")'"
wshot snippet-cursor
pass "sway: a snippet's {cursor} leaves the caret at the marker in a Wayland GTK entry"

# A GTK program's own Ctrl+C is recorded with that program as its source.
keys ctrl+a ctrl+c
wait_for "the GTK program's copy to become a row" 30 has_item "ab xcdefg"
source_app=$(cli call search '{"query":"ab xcdefg","filter":"all","offset":0,"limit":1}')
[[ "$source_app" == *e2e_paste_target* ]] || fail "the copy's source is not the GTK program: $source_app"
pass "sway: a GTK program's Ctrl+C is recorded with its app id as the source"

# GTK reported no misuse on the Wayland display (a tray icon made for X11
# did, before it was kept to X11 displays).
if grep -E 'CRITICAL' "$ARTIFACTS/pelta-sway.out"; then fail "GTK reports a misuse"; fi
pass "sway: the program's output holds no GTK critical"
