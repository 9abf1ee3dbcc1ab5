#!/usr/bin/env bash
# The steps on the private desktop (run by xsession.sh): first start and
# consent through the real page, the tray on a test panel, copies from an
# excluded program, the hotkey opening and closing the popup (held too), the
# settings window, a second start, orderly ends by SIGTERM, by the tray's
# Quit and by --quit, --show-popup, and a start without the web module.
# Usage: shell_steps.sh BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
BUILD=$1
ARTIFACTS=$2
source "$(dirname "$0")/lib.sh"

export PELTA_DATA=$HOME/pelta-data
# The web views run in WebKit's bubblewrap sandbox wherever it can start;
# where it cannot (a container without user namespaces) the program would
# drop the formatted-text preview, so the tests turn the sandbox off the
# documented way, and say so.
if ! sandbox_probe=$(bwrap --unshare-all --die-with-parent --ro-bind / / --proc /proc /bin/true 2>&1); then
  echo "note: the web sandbox cannot start here (${sandbox_probe:-bwrap failed}); running with PELTA_WEB_SANDBOX=off"
  export PELTA_WEB_SANDBOX=off
fi
pelta_out=$ARTIFACTS/pelta.out
cli() { "$BUILD/src/cli/pelta-cli" --data-dir "$PELTA_DATA" "$@"; }

# A panel's StatusNotifierWatcher: Pelta's tray registers with it.
registered=$ARTIFACTS/tray-registrations.txt
"$BUILD/tests/e2e/e2e_tray_panel" watch "$registered" &
panel_pid=$!
pelta_pid=
stop_all() {
  for pid in $pelta_pid $panel_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/" 2>/dev/null || true
}
trap stop_all EXIT
wait_for "the test panel's watcher" 30 test -e "$registered"
registrations() { grep -c . "$registered" || true; }
registered_at_least() { [ "$(registrations)" -ge "$1" ]; }

# Copies from this program are never recorded (its name is in the
# excluded list before the first start); the same program under another
# name is recorded.
copy_source=$BUILD/tests/e2e/e2e_copy_source
excluded_source=$HOME/bin/e2e_excluded_source
mkdir -p "$HOME/bin" && cp "$copy_source" "$excluded_source"
cli call update_settings "{\"settings\":$(cli call get_settings | python3 -c '
import json, sys
settings = json.load(sys.stdin)
settings["excludedApps"].append("e2e_excluded_source")
print(json.dumps(settings))')}" >/dev/null

# WebKit is in the web module, which the program loads once its start-up
# ran; the program itself links none of it.
# The lists are read whole first: grep -q leaving a pipe early can end
# ldd with SIGPIPE, which pipefail counts as a failure.
webkit='libwebkit2gtk|libjavascriptcoregtk'
program_libs=$(ldd "$BUILD/pelta")
module_libs=$(ldd "$BUILD/pelta-web.so")
! grep -q -E "$webkit" <<<"$program_libs" || fail "pelta links WebKit"
grep -q -E "$webkit" <<<"$module_libs" || fail "the web module does not link WebKit"
pass "pelta links no WebKit; its web module does"

"$BUILD/pelta" --data-dir "$PELTA_DATA" >"$pelta_out" 2>&1 &
pelta_pid=$!

# First start: the settings window opens on the welcome page, and
# "Start recording" (the page's focused button) gives consent.
wait_for "the settings window" 60 window_shown "Pelta Settings"
wait_for "the welcome page to paint" 60 painted "Pelta Settings"
wait_for "the tray icon on the panel" 30 registered_at_least 1
shot welcome
if [ "${PELTA_WEB_SANDBOX:-}" = off ]; then
  grep -q "web sandbox: off (PELTA_WEB_SANDBOX=off)" "$PELTA_DATA/pelta.log" ||
    fail "the log does not say the web sandbox is off"
else
  grep -q "web sandbox: on" "$PELTA_DATA/pelta.log" || fail "the web views run without their sandbox"
fi
pass "the web sandbox is ${PELTA_WEB_SANDBOX:-on}"
# The page may still be loading when the window maps: press until it counts.
wait_for "consent through the welcome page" 90 press_start_recording
pass "first start shows the welcome page; Start recording gives consent"
recording() { cli call get_status | grep -q '"recording":true'; }
wait_for "recording on" 10 recording

# Copies become rows; the hotkey opens the popup over the paste target
# with the search field focused; typing filters; Enter pastes.
"$BUILD/tests/e2e/e2e_paste_target" "$ARTIFACTS/pasted.txt" &
target_pid=$!
wait_for "the paste target window" 30 window_shown "Pelta paste target"
has_item() {
  cli call search "{\"query\":\"$1\",\"filter\":\"all\",\"offset\":0,\"limit\":5}" |
    grep -q "$1"
}
entry_count() { cli call get_counts | grep -o '"entries":[0-9]*' | cut -d: -f2; }
printf 'e2e apple pie' | xclip -selection clipboard
wait_for "the first copy to become a row" 30 has_item "e2e apple pie"
printf 'e2e banana split' | xclip -selection clipboard
wait_for "the second copy to become a row" 30 has_item "e2e banana split"
pass "copies with xclip become rows"

# The copy sources own the clipboard from a window without _NET_WM_PID and
# log each target they are asked for. The excluded one's text is never
# read: once the backend has looked at it (TARGETS), a later copy becomes
# a row and the excluded text does not.
asked() { grep -qx "$2" "$1" 2>/dev/null; }
"$copy_source" "e2e allowed fig" "$ARTIFACTS/allowed-source.log" &
wait_for "the allowed source's copy to become a row" 30 has_item "e2e allowed fig"
asked "$ARTIFACTS/allowed-source.log" UTF8_STRING ||
  asked "$ARTIFACTS/allowed-source.log" "text/plain;charset=utf-8" ||
  fail "the allowed source's text was not read from it"
"$excluded_source" "e2e excluded fig" "$ARTIFACTS/excluded-source.log" &
wait_for "Pelta to look at the excluded source's copy" 30 \
  asked "$ARTIFACTS/excluded-source.log" TARGETS
printf 'e2e after the excluded copy' | xclip -selection clipboard
wait_for "the copy after the excluded one to become a row" 30 has_item "e2e after the excluded copy"
if has_item "e2e excluded fig"; then fail "a copy from an excluded program was recorded"; fi
if asked "$ARTIFACTS/excluded-source.log" UTF8_STRING ||
  asked "$ARTIFACTS/excluded-source.log" "text/plain;charset=utf-8"; then
  fail "the excluded program's text was read"
fi
pass "a copy from an excluded program is not read or recorded; the same program under another name is"
count_before=$(entry_count)

active_is() { [ "$(xdotool getactivewindow getwindowname)" = "$1" ]; }
# open_popup_over TITLE: the window titled TITLE in front, then the hotkey
# (the default, Ctrl+Alt+V) shows the popup over it with the focus.
open_popup_over() {
  activate "$1"
  wait_for "$1 in front" 10 active_is "$1"
  xdotool key --clearmodifiers ctrl+alt+v
  wait_for "the popup to show" 20 window_shown "Pelta"
  wait_for "the popup to take the focus" 20 active_is "Pelta"
  wait_for "the popup page to paint" 30 painted "Pelta"
}
# The list has changed and settled (two equal frames in a row) after the
# keys KEYS… were typed (xdotool type) or pressed (with "key" first).
frame() { import -window "$(window_id "Pelta")" rgb:- 2>/dev/null | md5sum | cut -c1-32; }
settled() {
  local a b
  a=$(frame) && [ "$a" != "$unfiltered" ] && sleep 0.3 && b=$(frame) && [ "$a" = "$b" ]
}
filter_popup() {
  unfiltered=$(frame)
  if [ "$1" = key ]; then xdotool key --clearmodifiers "$2"; else xdotool type --delay 30 "$1"; fi
  wait_for "the list to filter" 30 settled
}

open_popup_over "Pelta paste target"
pass "the hotkey shows the popup and focuses it"
no_gl_in "$pelta_pid" || fail "the program loaded Mesa's GL: $(grep -oE '[^/]*(mesa|dri|LLVM)[^ ]*' "/proc/$pelta_pid/maps" | sort -u | tr '\n' ' ')"
pass "the popup is drawn, and the program itself loads no GL driver"
shot popup

# Typing goes to the search field; Enter pastes the selected row.
filter_popup "apple"
shot popup-filtered
xdotool key --clearmodifiers Return
pasted() { [ "$(cat "$ARTIFACTS/pasted.txt" 2>/dev/null)" = "e2e apple pie" ]; }
wait_for "the item to be pasted into the target" 30 pasted
wait_for "the popup to hide" 10 window_gone "Pelta"
pass "typing filters and Enter pastes the item into the target window"

# Pelta's own paste is not recorded again: a later copy is the only change.
printf 'e2e cherry tart' | xclip -selection clipboard
wait_for "the third copy to become a row" 30 has_item "e2e cherry tart"
[ "$(entry_count)" -eq $((count_before + 1)) ] || fail "the paste was recorded as a new item"
pass "Pelta's own paste is not recorded again"

# A snippet's {cursor}: the GTK entry reads the pasted text only after the
# keys that follow Ctrl+V, yet the caret ends at the marker.
cli call create_snippet '{"name":"e2e caret","content":"ab {cursor}cdefg"}' >/dev/null
activate "Pelta paste target" key --clearmodifiers ctrl+a BackSpace
target_holds() { [ "$(cat "$ARTIFACTS/pasted.txt" 2>/dev/null)" = "$1" ]; }
caret_at() { [ "$(cat "$ARTIFACTS/pasted.txt.caret" 2>/dev/null)" = "$1" ]; }
wait_for "the target's entry to empty" 10 target_holds ""
open_popup_over "Pelta paste target"
filter_popup key ctrl+3
xdotool key --clearmodifiers Return
wait_for "the snippet in the target" 30 target_holds "ab cdefg"
wait_for "the popup to hide" 10 window_gone "Pelta"
wait_for "the caret at the snippet's cursor" 10 caret_at 3
xdotool type --delay 30 "X"
wait_for "the typed X at the snippet's cursor" 10 target_holds "ab Xcdefg" ||
  fail "the entry holds '$(cat "$ARTIFACTS/pasted.txt")'"
pass "a snippet's {cursor} leaves the caret at the marker in a GTK entry"

# Terminals: the terminal's own Ctrl+Shift+V pastes while Pelta runs, and
# Pelta pastes into it with that key (Ctrl+V would reach the program as
# the control character ^V). The terminal runs cat on a raw tty, so the file
# holds exactly the bytes the terminal sent.
terminal_out=$ARTIFACTS/terminal.txt
: >"$terminal_out"
xfce4-terminal --disable-server --title "Pelta terminal" --geometry 80x10+60+200 \
  -x sh -c "stty raw -echo; exec cat > '$terminal_out'" >"$ARTIFACTS/terminal.out" 2>&1 &
terminal_pid=$!
wait_for "the terminal window" 60 window_shown "Pelta terminal"
printf 'e2e terminal own' | xclip -selection clipboard
wait_for "the terminal's copy to become a row" 30 has_item "e2e terminal own"
activate "Pelta terminal"
wait_for "the terminal in front" 10 active_is "Pelta terminal"
xdotool key --clearmodifiers ctrl+shift+v
wait_for "the terminal's own paste" 20 grep -qF "e2e terminal own" "$terminal_out"
window_gone "Pelta" || fail "Ctrl+Shift+V opened Pelta's popup"
pass "a terminal's own Ctrl+Shift+V pastes while Pelta runs"

open_popup_over "Pelta terminal"
filter_popup "apple"
xdotool key --clearmodifiers Return
wait_for "Pelta's paste in the terminal" 30 grep -qF "e2e apple pie" "$terminal_out"
if grep -q $'\x16' "$terminal_out"; then fail "a ^V reached the terminal's program"; fi
pass "Pelta pastes into a terminal with Ctrl+Shift+V"
shot terminal
kill "$terminal_pid" 2>/dev/null || true
wait_for "the terminal to close" 20 window_gone "Pelta terminal"

# xterm has no key that pastes the clipboard: the item is only copied, with
# the reason, and no keys reach it.
xterm_out=$ARTIFACTS/xterm.txt
: >"$xterm_out"
xterm -T "Pelta xterm" -geometry 80x10+60+200 -e sh -c "stty raw -echo; exec cat > '$xterm_out'" &
xterm_pid=$!
wait_for "the xterm window" 60 window_shown "Pelta xterm"
open_popup_over "Pelta xterm"
filter_popup "apple"
xdotool key --clearmodifiers Return
wait_for "the copied-only outcome" 30 grep -q "copied only: This terminal has no key" "$PELTA_DATA/pelta.log"
[ ! -s "$xterm_out" ] || fail "keys reached xterm: $(od -c "$xterm_out" | head -n2)"
[ "$(xclip -o -selection clipboard)" = "e2e apple pie" ] || fail "the item is not on the clipboard"
xdotool key --clearmodifiers Escape
wait_for "the popup to hide" 10 window_gone "Pelta"
kill "$xterm_pid" 2>/dev/null || true
pass "xterm gets the item copied only, with the reason"
# The closed terminals' windows are gone and one of the test's windows has
# the focus again before the steps below activate others.
wait_for "the terminals to close" 20 window_gone "Pelta xterm"
activate "Pelta paste target"

# The same shortcut closes the popup: the focus its own key grab takes
# away does not hide the popup before the press toggles it. A held
# shortcut opens the popup once: its key repeats do not toggle it.
activate "Pelta paste target"
wait_for "the paste target in front again" 10 active_is "Pelta paste target"
xdotool key --clearmodifiers ctrl+alt+v
wait_for "the popup to show" 20 window_shown "Pelta"
wait_for "the popup to take the focus" 20 active_is "Pelta"
xdotool key --clearmodifiers ctrl+alt+v
wait_for "the popup to hide on the hotkey" 20 window_gone "Pelta"
pass "the hotkey closes the popup it opened"

activate "Pelta paste target"
wait_for "the paste target in front again" 10 active_is "Pelta paste target"
xdotool keydown ctrl+alt+v
wait_for "the popup to show on a held hotkey" 20 window_shown "Pelta"
# Held well past the keyboard's repeat delay: many repeats arrive meanwhile.
for _ in $(seq 1 20); do
  window_shown "Pelta" || {
    xdotool keyup v alt ctrl
    fail "the popup closed while the hotkey was held"
  }
  sleep 0.1
done
xdotool keyup v alt ctrl
wait_for "the popup to take the focus after a held hotkey" 20 active_is "Pelta"
window_shown "Pelta" || fail "the popup closed when the held hotkey was released"
shot popup-after-held-hotkey
xdotool key --clearmodifiers ctrl+alt+v
wait_for "the popup to hide on the next press" 20 window_gone "Pelta"
pass "a held hotkey leaves the popup open; the next press closes it"

kill "$target_pid"
wait_for "the paste target to close" 10 window_gone "Pelta paste target"

# Closing the settings window destroys it; the program keeps running.
activate "Pelta Settings" key --clearmodifiers alt+F4
wait_for "the settings window to close" 20 window_gone "Pelta Settings"
kill -0 "$pelta_pid" || fail "the program ended when its settings window closed"
pass "closing the settings window keeps the program running"

# A second start hands over to the first, which opens its settings window;
# it puts no icon of its own in the tray.
"$BUILD/pelta" --data-dir "$PELTA_DATA" || fail "second start exited with $?"
wait_for "the settings window after a second start" 30 window_shown "Pelta Settings"
wait_for "the settings page to paint" 60 painted "Pelta Settings"
[ "$(registrations)" -eq 1 ] || fail "$(registrations) tray icons registered, expected one"
pass "a second start opens the settings window, adds no tray icon and exits 0"
shot settings

# An orderly end: the session's SIGTERM ends the loop like Quit does.
kill -TERM "$pelta_pid"
status_of "$pelta_pid"
[ "$status" -eq 0 ] || fail "pelta ended with status $status"
if grep -E 'fatal|refused' "$PELTA_DATA/pelta.log"; then fail "the log reports a failure"; fi
pass "SIGTERM ends the program with status 0 and a clean log"

# A start at sign-in (consent given: no window) registers its tray icon;
# "Quit Pelta" clicked on the panel's menu ends it with status 0, and
# neither the log nor the program's output reports a problem.
cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/pelta-first-run.log"
rm -f "$PELTA_DATA/pelta.log"
quit_out=$ARTIFACTS/pelta-quit.out
"$BUILD/pelta" --data-dir "$PELTA_DATA" --autostart >"$quit_out" 2>&1 &
pelta_pid=$!
wait_for "the tray icon of the new start" 60 registered_at_least 2
service=$(grep . "$registered" | tail -n1)
wait_for "the listener of the new start" 30 grep -q "clipboard listener registered" "$PELTA_DATA/pelta.log"
# The web module loads after the tray and the listener; quit once its page
# is ready, so the quit ends a whole program, web processes included.
wait_for "the popup page of the new start" 60 grep -q "popup page ready" "$PELTA_DATA/pelta.log"
"$BUILD/tests/e2e/e2e_tray_panel" click "$service" "Quit Pelta" || fail "clicking Quit Pelta failed"
wait_for "the program to end after Quit" 30 ended
status_of "$pelta_pid"
[ "$status" -eq 0 ] || fail "Quit ended the program with status $status"
# The private session has no system bus; the log says so once, as a notice.
if grep -v 'no system bus, so no resume-from-sleep notices' "$PELTA_DATA/pelta.log" |
  grep -Ei 'fatal|refused|error|fail|warn'; then
  fail "the log reports a problem"
fi
# The private session has no accessibility bus either; WebKit's sandboxed
# web process warns that it can't reach one.
if grep -v "Can't connect to a11y bus" "$quit_out" | grep -Ei 'critical|error|warn'; then
  fail "the program's output reports a problem"
fi
pass "Quit Pelta on the tray menu ends the program with status 0 and a clean log"

# --show-popup and --quit, with and without a running instance: the first
# start of --show-popup starts Pelta and shows its popup, a later one shows
# the running one's popup and exits 0; --quit ends the running one as
# "Quit Pelta" does, and with none running exits 1 in one line.
set +e
not_running=$("$BUILD/pelta" --data-dir "$PELTA_DATA" --quit 2>&1)
status=$?
set -e
if [ "$status" -ne 1 ] || [ "$not_running" != "pelta: Pelta isn't running" ]; then
  fail "--quit with none running: status $status, output: $not_running"
fi
pass "--quit with none running exits 1 with one line"
"$BUILD/pelta" --data-dir "$PELTA_DATA" --autostart --show-popup >"$ARTIFACTS/pelta-show.out" 2>&1 &
pelta_pid=$!
wait_for "the popup of a --show-popup start" 60 window_shown "Pelta"
wait_for "the popup page to paint" 30 painted "Pelta"
activate "Pelta" key --clearmodifiers Escape
wait_for "the popup to hide" 10 window_gone "Pelta"
handover_out=$("$BUILD/pelta" --data-dir "$PELTA_DATA" --show-popup 2>&1) ||
  fail "--show-popup handing over exited with $?"
[ -z "$handover_out" ] || fail "--show-popup handing over printed: $handover_out"
wait_for "the running instance's popup" 30 window_shown "Pelta"
kill -0 "$pelta_pid" || fail "the running instance ended"
pass "--show-popup starts Pelta with its popup, and shows the running one's popup"
"$BUILD/pelta" --data-dir "$PELTA_DATA" --quit || fail "--quit handing over exited with $?"
wait_for "the program to end after --quit" 30 ended
status_of "$pelta_pid"
[ "$status" -eq 0 ] || fail "--quit ended the program with status $status"
pass "--quit ends the running instance with status 0"

# Without its web module the program runs on with no popup: one line in the
# log, a notice on screen, and an orderly end.
no_module=$HOME/no-web-module
mkdir -p "$no_module" && cp "$BUILD/pelta" "$no_module/pelta"
"$no_module/pelta" --data-dir "$PELTA_DATA" >"$ARTIFACTS/pelta-no-module.out" 2>&1 &
pelta_pid=$!
wait_for "the notice that the popup is missing" 60 window_shown "Pelta"
shot no-web-module
missing=$(grep -c "no popup: the web module is missing" "$PELTA_DATA/pelta.log" || true)
[ "$missing" -eq 1 ] || fail "the log says the web module is missing $missing times"
kill -0 "$pelta_pid" || fail "the program ended without its web module"
"$BUILD/pelta" --data-dir "$PELTA_DATA" --quit || fail "--quit handing over exited with $?"
wait_for "the program without its web module to end" 30 ended
status_of "$pelta_pid"
[ "$status" -eq 0 ] || fail "the program without its web module ended with status $status"
pass "without its web module the program logs it once, shows a notice and runs on"
