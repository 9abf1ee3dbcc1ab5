#!/usr/bin/env bash
# The steps on a private KWin as an ordinary user (run by kwinsession.sh),
# with the launcher Pelta's package installs (com.pelta.app.desktop, its
# Exec the program's full path, asking for KWin's fake input and window
# list): the program gets both, so it logs paste keys through fake input;
# Return in the popup pastes the item into a Wayland GTK window; a copy
# made in an excluded program is not recorded.
# Usage: kde_steps.sh BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
BUILD=$1
ARTIFACTS=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

export PELTA_DATA=$HOME/pelta-data
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
cli() { "$BUILD/src/cli/pelta-cli" --data-dir "$PELTA_DATA" "$@"; }
keys() { "$BUILD/tests/wayland/wayland_send_keys" "$@"; }
logged() { grep -q "$1" "$PELTA_DATA/pelta.log"; }
# Copies through data-control as wl-copy makes them. Its type is given:
# wl-copy 2.1.0 left to guess it offers one unreadable MIME type in this
# session (its own request carries the garbled name), which no program can
# paste as text, so nothing would be recorded.
copy_text() { printf '%s' "$1" | wl-copy --type 'text/plain;charset=utf-8'; }
search() { cli call search "{\"query\":\"$1\",\"filter\":\"all\",\"offset\":0,\"limit\":5}"; }
has_item() { search "$1" | grep -q "$1"; }

# KWin's grants follow the .desktop files of the session's data folder:
# the launcher as the package installs it (its Exec the program's full
# path), and one for the helper that types keys as a person would.
applications=$XDG_DATA_HOME/applications
mkdir -p "$applications"
pelta_exe=$(realpath "$BUILD/pelta")
sed "s|^Exec=pelta\$|Exec=$pelta_exe|" "$here/../../data/com.pelta.app.desktop" \
  >"$applications/com.pelta.app.desktop"
grep -q "^Exec=$pelta_exe\$" "$applications/com.pelta.app.desktop" ||
  fail "the launcher's Exec line was not made the program's path"
printf '[Desktop Entry]\nType=Application\nName=Keys\nExec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
  "$(realpath "$BUILD/tests/wayland/wayland_send_keys")" >"$applications/e2e-keys.desktop"

pelta_pid=
target_pid=
source_pid=
stop_all() {
  for pid in $pelta_pid $target_pid $source_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/pelta-kde.log" 2>/dev/null || true
}
trap stop_all EXIT

# Copies from this program are never recorded: its name is excluded
# before the first start (a copy under another name is the GTK program).
mkdir -p "$HOME/bin"
excluded_source=$HOME/bin/e2e_kde_excluded_source
cp "$BUILD/tests/e2e/e2e_wayland_copy_source" "$excluded_source"
cli call update_settings "{\"settings\":$(cli call get_settings | python3 -c '
import json, sys
settings = json.load(sys.stdin)
settings["excludedApps"].append("e2e_kde_excluded_source")
print(json.dumps(settings))')}" >/dev/null

"$BUILD/pelta" --data-dir "$PELTA_DATA" >"$ARTIFACTS/pelta-kde.out" 2>&1 &
pelta_pid=$!
wait_for "the session line in the log" 60 logged \
  "session: KDE Plasma — Capture: yes; Paste keys: yes (KWin fake input); Hotkey: set in KDE; Source apps: yes" ||
  fail "$(grep -m1 'session:' "$PELTA_DATA/pelta.log" 2>/dev/null || echo 'no session line')"
pass "kde: as an ordinary user, KWin grants the program its fake input and window list"

# First start: the settings window opens on the welcome page with the
# keyboard, and Return (its focused button) gives consent.
wait_for "consent through the welcome page" 90 press_start_recording
pass "kde: Return on the welcome page gives consent"

target_focus=$ARTIFACTS/paste-target-kde.focus
GDK_BACKEND=wayland "$BUILD/tests/e2e/e2e_paste_target" "$ARTIFACTS/pasted-kde.txt" "$target_focus" &
target_pid=$!
target_focused() { [ "$(tail -n1 "$target_focus" 2>/dev/null)" = focus-in ]; }
wait_for "the paste target to take the keyboard" 30 target_focused
copy_text 'e2e kde apple'
wait_for "the wl-copy copy to become a row" 30 has_item "e2e kde apple"
source_app=$(search "e2e kde apple")
[[ "$source_app" == *e2e_paste_target* ]] || fail "the copy's source is not the window in front: $source_app"
pass "kde: a copy is recorded with the window in front (KWin's window list) as its source"

# The popup, asked for by a second start, takes the keyboard; Return
# pastes the newest item into the window that was in front, through
# KWin's fake input. The page may still be loading when the popup maps:
# Return until the item arrives.
target_holds() { [ "$(cat "$ARTIFACTS/pasted-kde.txt" 2>/dev/null)" = "$1" ]; }
popup_shows() { [ "$(grep -c 'popup mapped' "$PELTA_DATA/pelta.log")" -gt "$1" ]; }
shown=$(grep -c 'popup mapped' "$PELTA_DATA/pelta.log" || true)
"$BUILD/pelta" --data-dir "$PELTA_DATA" --show-popup
wait_for "the popup" 60 popup_shows "$shown"
return_until_pasted() {
  keys return || return 1
  for _ in $(seq 1 20); do
    target_holds "e2e kde apple" && return 0
    sleep 0.1
  done
  return 1
}
wait_for "the item to be pasted into the target" 60 return_until_pasted
pass "kde: Return in the popup pastes the item into a Wayland GTK window through fake input"

# A copy made while the excluded program is in front is not recorded (it
# copies on getting the keyboard, and keeps its window in front until
# another program copies). Pelta handles clipboard changes in order: once
# the next copy, made after the excluded window closed, is a row, the
# excluded one was judged.
printf 'e2e kde excluded fig' >"$HOME/fig.txt"
"$excluded_source" 'text/plain;charset=utf-8' "$HOME/fig.txt" >"$ARTIFACTS/excluded-source.out" 2>&1 &
source_pid=$!
copied() { grep -q '^focus-in$' "$ARTIFACTS/excluded-source.out"; }
wait_for "the excluded program to copy" 30 copied
wait_for "Pelta to skip the excluded program's copy" 30 logged "capture skipped: the copying app is excluded"
kill "$source_pid"
copy_text 'e2e kde after the excluded copy'
wait_for "the copy after the excluded one to become a row" 30 has_item "e2e kde after the excluded copy"
if has_item "e2e kde excluded fig"; then fail "a copy from an excluded program was recorded"; fi
pass "kde: a copy made in an excluded program is not recorded"
