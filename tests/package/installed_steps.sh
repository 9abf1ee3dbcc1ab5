#!/usr/bin/env bash
# The installed package on the private desktop (run by xsession.sh, with a
# temporary HOME): /usr/bin/pelta starts from the menu's launcher command,
# takes consent, records one copy and pastes it into a window with the
# hotkey; it says it can't update itself; pelta --quit ends it.
#   installed_steps.sh HELPERS_BUILD_DIR ARTIFACTS_DIR
set -euo pipefail
HELPERS=$1
ARTIFACTS=$2
rm -rf "$ARTIFACTS" && mkdir -p "$ARTIFACTS"
source "$(dirname "$0")/../e2e/lib.sh"

if ! bwrap --unshare-all --die-with-parent --ro-bind / / --proc /proc /bin/true >/dev/null 2>&1; then
  echo "note: the web sandbox cannot start here; running with PELTA_WEB_SANDBOX=off"
  export PELTA_WEB_SANDBOX=off
fi
data=$XDG_DATA_HOME/com.pelta.app
cli() { /usr/bin/pelta-cli "$@"; }

# The launcher's command, as the menu runs it.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/com.pelta.app.desktop)
[ "$exec_line" = /usr/bin/pelta ] || fail "the launcher runs '$exec_line'"
"$exec_line" >"$ARTIFACTS/pelta.out" 2>&1 &
pelta_pid=$!
target_pid=
stop_all() {
  for pid in $pelta_pid $target_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$data/pelta.log" "$ARTIFACTS/" 2>/dev/null || true
}
trap stop_all EXIT

wait_for "the settings window" 60 window_shown "Pelta Settings"
wait_for "the welcome page to paint" 60 painted "Pelta Settings"
wait_for "consent through the welcome page" 90 press_start_recording
shot installed-welcome
pass "the installed pelta starts and takes consent"

# One copy and paste.
"$HELPERS/tests/e2e/e2e_paste_target" "$ARTIFACTS/pasted.txt" &
target_pid=$!
wait_for "the paste target window" 30 window_shown "Pelta paste target"
has_item() {
  cli call search "{\"query\":\"$1\",\"filter\":\"all\",\"offset\":0,\"limit\":5}" | grep -q "$1"
}
printf 'package plum cake' | xclip -selection clipboard
wait_for "the copy to become a row" 30 has_item "package plum cake"
active_is() { [ "$(xdotool getactivewindow getwindowname)" = "$1" ]; }
activate "Pelta paste target"
wait_for "the paste target in front" 10 active_is "Pelta paste target"
xdotool key --clearmodifiers ctrl+alt+v
wait_for "the popup to show" 20 window_shown "Pelta"
wait_for "the popup to take the focus" 20 active_is "Pelta"
wait_for "the popup page to paint" 30 painted "Pelta"
shot installed-popup
xdotool key --clearmodifiers Return
pasted() { [ "$(cat "$ARTIFACTS/pasted.txt" 2>/dev/null)" = "package plum cake" ]; }
wait_for "the item to be pasted into the target" 30 pasted
pass "the installed pelta records a copy and pastes it with the hotkey"

# A system package does not update itself.
set +e
update_err=$(cli update 2>&1 >/dev/null)
update_status=$?
set -e
if [ "$update_status" -ne 1 ] || [[ "$update_err" != *"can't update itself"* ]]; then
  fail "pelta-cli update: status $update_status, $update_err"
fi
[ ! -e /usr/share/pelta/updatable-installation ] || fail "the package carries the update marker"
pass "the installed Pelta says it can't update itself"

pelta --quit || fail "pelta --quit exited with $?"
wait_for "the installed pelta to end after --quit" 30 ended
status_of "$pelta_pid"
[ "$status" -eq 0 ] || fail "pelta --quit ended the program with status $status"
pass "pelta --quit ends the installed program with status 0"
