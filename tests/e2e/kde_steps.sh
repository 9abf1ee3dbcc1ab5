#!/usr/bin/env bash
# The steps on a private KWin as an ordinary user (run by kwinsession.sh),
# with the launcher Pelta's package installs (com.pelta.app.desktop, its
# Exec the program's full path, asking for KWin's fake input and window
# list): the program gets both, so it logs paste keys through fake input
# and its window list; Return on the welcome page (typed through fake
# input by a granted helper) gives consent.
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
stop_all() {
  for pid in $pelta_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  done
  cp "$PELTA_DATA/pelta.log" "$ARTIFACTS/pelta-kde.log" 2>/dev/null || true
}
trap stop_all EXIT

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
