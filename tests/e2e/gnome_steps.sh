#!/usr/bin/env bash
# The steps on a private headless GNOME compositor (run by
# gnomesession.sh): the program picks the GNOME ports (shell on Wayland,
# clipboard on XWayland); copies made in a native Wayland GTK program
# (text, HTML with text, an image) are recorded through the X11 listener;
# --show-popup shows the popup, which takes the keyboard, and Escape hides
# it and gives the keyboard back to the window in front before; the hotkey
# registers through the desktop portal's GlobalShortcuts, and its press
# shows the popup; Return in the popup pastes into a Wayland GTK window, the
# paste keys typed through the desktop portal. The portal is the real
# frontend (xdg-desktop-portal, with its checks of the caller) in front of
# a stand-in backend that types through mutter's remote desktop and binds
# shortcuts as a person who consents would.
# Usage: gnome_steps.sh BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
BUILD=$1
ARTIFACTS=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

export PELTA_DATA=$HOME/pelta-data
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
cli() { "$BUILD/src/cli/pelta-cli" --data-dir "$PELTA_DATA" "$@"; }
logged() { grep -q "$1" "$PELTA_DATA/pelta.log"; }
fixtures=$HOME/fixtures
mkdir -p "$fixtures"

pelta_pid=
keyboard_pid=
portal_pid=
store_pid=
frontend_pid=
source_pid=
target_pid=
stop_all() {
  for pid in $pelta_pid $source_pid $target_pid $keyboard_pid $frontend_pid $store_pid $portal_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/pelta-gnome.log" 2>/dev/null || true
}
trap stop_all EXIT

# mutter gives windows the keyboard only once its seat has one: a
# remote-desktop session's virtual keyboard, which also types the keys.
coproc KEYBOARD { "$here/mutter_keyboard.py"; }
keyboard_pid=$KEYBOARD_PID
read -r -t 30 ready <&"${KEYBOARD[0]}" || true
[ "${ready:-}" = ready ] || fail "mutter's remote-desktop keyboard did not start"
keys() {
  echo "$1" >&"${KEYBOARD[1]}"
  local typed
  read -r -t 10 typed <&"${KEYBOARD[0]}" && [ "$typed" = "typed $1" ]
}

# The desktop portal: the stand-in backend, answering for the person who
# would consent (it types the paste keys through mutter as GNOME's backend
# does, binds shortcuts and presses them on request), then the permission
# store and the real frontend, which picks the backend by
# portals/pelta-test.portal for XDG_CURRENT_DESKTOP=GNOME.
coproc PORTAL { "$here/portal_to_mutter.py"; }
portal_pid=$PORTAL_PID
read -r -t 30 portal_ready <&"${PORTAL[0]}" || true
[ "${portal_ready:-}" = ready ] || fail "the stand-in portal backend did not start"
[ -x /usr/libexec/xdg-desktop-portal ] || fail "xdg-desktop-portal is not installed (scripts/setup.sh)"
/usr/libexec/xdg-permission-store --replace >"$ARTIFACTS/permission-store-gnome.out" 2>&1 &
store_pid=$!
XDG_DESKTOP_PORTAL_DIR=$here/portals /usr/libexec/xdg-desktop-portal --replace --verbose \
  >"$ARTIFACTS/portal-frontend-gnome.out" 2>&1 &
frontend_pid=$!
on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
wait_for "the desktop portal frontend" 30 on_bus org.freedesktop.portal.Desktop
# backend_says LINE: the stand-in backend's next line is LINE.
backend_says() {
  local line
  read -r -t 30 line <&"${PORTAL[0]}" && [ "$line" = "$1" ]
}

env -u GDK_BACKEND "$BUILD/pelta" --data-dir "$PELTA_DATA" >"$ARTIFACTS/pelta-gnome.out" 2>&1 &
pelta_pid=$!
wait_for "the session line in the log" 60 logged \
  "session: GNOME — Capture: yes (through XWayland); Paste keys: with your consent (desktop portal); Hotkey: set in the desktop; Source apps: X11 apps only"
pass "gnome: the GNOME ports (shell on Wayland, clipboard on XWayland)"

# The default shortcut registers through the portal: the frontend takes the
# program's calls and hands the binding to the backend.
backend_says "bound show-popup CTRL+ALT+v" ||
  fail "the hotkey did not reach the portal's backend; the log: $(grep "hotkey registration" "$PELTA_DATA/pelta.log")"
pass "gnome: the hotkey registers through the real portal frontend"

# First start: the settings window opens on the welcome page with the
# keyboard, and Return (its focused button, "Start recording") gives consent.
consented() { cli call get_status | grep -q '"consentGiven":true'; }
press_start_recording() {
  keys Return || return 1
  for _ in $(seq 1 10); do
    consented && return 0
    sleep 0.1
  done
  return 1
}
wait_for "consent through the welcome page" 90 press_start_recording
pass "gnome: Return on the welcome page gives consent"

search() { cli call search "{\"query\":\"$1\",\"filter\":\"$2\",\"offset\":0,\"limit\":5}"; }
has_item() { search "$1" all | grep -q "$1"; }
image_count() { search "" images | { grep -o '"contentType":"image"' || true; } | wc -l; }

# copy_from_wayland TEST_NAME MIME FILE [MIME FILE]...: copies in a native
# Wayland GTK window (it copies when it gets the keyboard), leaving it open
# and in front; its output (focus changes) goes to $source_out.
copy_from_wayland() {
  local name=$1
  shift
  if [ -n "$source_pid" ] && kill -0 "$source_pid" 2>/dev/null; then kill "$source_pid"; fi
  source_out=$ARTIFACTS/copy-source-$name.out
  GDK_BACKEND=wayland "$BUILD/tests/e2e/e2e_wayland_copy_source" "$@" >"$source_out" 2>&1 &
  source_pid=$!
}

printf 'e2e gnome plain pear' >"$fixtures/plain.txt"
copy_from_wayland text 'text/plain;charset=utf-8' "$fixtures/plain.txt"
wait_for "the Wayland text copy to become a row" 30 has_item "e2e gnome plain pear"
# Mutter's XWayland bridge owns such a copy on X11: its source is unknown.
source_app=$(search "e2e gnome plain pear" all)
[[ "$source_app" == *'"sourceApp":null'* ]] || fail "a Wayland copy names a source: $source_app"
pass "gnome: a native Wayland program's text copy is recorded through XWayland"

printf 'e2e gnome rich plum' >"$fixtures/rich.txt"
printf '<b>e2e gnome rich plum</b>' >"$fixtures/rich.html"
copy_from_wayland html text/html "$fixtures/rich.html" 'text/plain;charset=utf-8' "$fixtures/rich.txt"
has_html() { search "e2e gnome rich plum" all | grep -q '"hasHtml":true'; }
wait_for "the Wayland HTML copy to become a row with its HTML" 30 has_html
pass "gnome: a native Wayland program's HTML copy is recorded with its HTML"

convert -size 64x48 xc:'#3366cc' "$fixtures/blue.png"
images_before=$(image_count)
more_images() { [ "$(image_count)" -gt "$images_before" ]; }
copy_from_wayland image image/png "$fixtures/blue.png"
wait_for "the Wayland image copy to become a row" 30 more_images
pass "gnome: a native Wayland program's image copy is recorded"

# The source window has the keyboard (it copied on getting it). The popup,
# asked for by a second start, takes it; Escape hides the popup and the
# keyboard goes back to the source window.
focus_lines() { grep -c "^$1\$" "$source_out" || true; }
outs_before=$(focus_lines focus-out)
ins_before=$(focus_lines focus-in)
"$BUILD/pelta" --data-dir "$PELTA_DATA" --show-popup
popup_took_focus() { [ "$(focus_lines focus-out)" -gt "$outs_before" ]; }
wait_for "the popup to take the keyboard" 60 popup_took_focus
pass "gnome: --show-popup shows the popup with the keyboard"
no_gl_in "$pelta_pid" || fail "gnome: the program loaded Mesa's GL"
pass "gnome: the program itself loads no GL driver"

focus_back() { [ "$(focus_lines focus-in)" -gt "$ins_before" ]; }
escape_until_back() {
  keys Escape || return 1
  for _ in $(seq 1 20); do
    focus_back && return 0
    sleep 0.1
  done
  return 1
}
# The page may still be loading when the popup maps: press until it counts.
wait_for "the keyboard back in the source window after Escape" 60 escape_until_back
pass "gnome: hiding the popup gives the keyboard back to the window before it"

# The popup opened over a Wayland GTK window by the hotkey (the backend's
# Activated, passed on by the frontend): typing filters the list and
# Return pastes the item into that window, through the portal's keys.
target_focus=$ARTIFACTS/paste-target-gnome.focus
pasted=$ARTIFACTS/pasted-gnome.txt
: >"$target_focus"
GDK_BACKEND=wayland "$BUILD/tests/e2e/e2e_paste_target" "$pasted" "$target_focus" &
target_pid=$!
target_lines() { grep -c "^$1\$" "$target_focus" || true; }
target_focused() { [ "$(tail -n1 "$target_focus")" = focus-in ]; }
wait_for "the paste target to take the keyboard" 30 target_focused
target_outs=$(target_lines focus-out)
echo "press show-popup" >&"${PORTAL[1]}"
backend_says "pressed show-popup" || fail "the stand-in backend did not press the hotkey"
popup_over_target() { [ "$(target_lines focus-out)" -gt "$target_outs" ]; }
wait_for "the hotkey's popup to take the keyboard from the paste target" 60 popup_over_target
pass "gnome: the hotkey's press through the portal shows the popup"
for key in p l a i n; do keys "$key" || fail "mutter's keyboard did not type $key"; done
keys Return || fail "mutter's keyboard did not type Return"
target_holds() { [ "$(cat "$pasted" 2>/dev/null)" = "$1" ]; }
wait_for "the item to be pasted into the Wayland window" 30 target_holds "e2e gnome plain pear"
pass "gnome: Return in the popup pastes into a Wayland window through the portal's keys"

if grep -E 'CRITICAL' "$ARTIFACTS/pelta-gnome.out"; then fail "GTK reports a misuse"; fi
pass "gnome: the program's output holds no GTK critical"
