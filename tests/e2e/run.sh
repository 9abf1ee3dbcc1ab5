#!/usr/bin/env bash
# End-to-end tests of the real program on a private X desktop (Xvfb +
# openbox + a session bus), then on a private headless sway, a private
# headless GNOME compositor and a private KWin (as an ordinary user).
# Usage: tests/e2e/run.sh BUILD_DIR [ARTIFACTS_DIR]
# Screenshots and the program's log land in ARTIFACTS_DIR (default
# BUILD_DIR/e2e-artifacts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$(cd "$1" && pwd)
artifacts=${2:-$build/e2e-artifacts}
rm -rf "$artifacts" && mkdir -p "$artifacts"
artifacts=$(cd "$artifacts" && pwd)

# Without any display the program says so in one line and exits 1.
set +e
no_display=$(env -u DISPLAY -u WAYLAND_DISPLAY "$build/pelta" 2>&1 >/dev/null)
status=$?
set -e
lines=$(printf '%s\n' "$no_display" | wc -l)
if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [[ "$no_display" != *"no X display"* ]]; then
  echo "FAIL: without a display: status $status, output: $no_display" >&2
  exit 1
fi
echo "ok: no display exits 1 with one line"

"$here/xsession.sh" "$here/shell_steps.sh" "$build" "$artifacts"

# As root (CI), the Wayland sessions run as an ordinary user: it gets the
# artefacts (those of the X11 steps too, whose names it may write again)
# and reaches the build and these scripts.
source "$here/lib.sh"
prepare_test_user "$artifacts" "$build" "$here"

# The same program on a private headless sway: the Wayland backend.
"$here/swaysession.sh" "$here/sway_steps.sh" "$build" "$artifacts"

# And on a private headless GNOME compositor (mutter with XWayland): the
# GNOME ports. Where mutter cannot run, the session script says why (77).
set +e
"$here/gnomesession.sh" "$here/gnome_steps.sh" "$build" "$artifacts"
status=$?
set -e
if [ "$status" -eq 77 ]; then
  echo "skipped: the GNOME steps (see the reason above)"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

# And on a private KWin, run as an ordinary user (KWin's grants depend on
# it; as root, tests/e2e/lib.sh's test user): the steps run on a copy of
# the programs and scripts they use, in a folder of that user (the build
# may lie where only root reads). The program's copy is without its debug
# information: KWin reads a client's whole executable twice (a checksum) on
# each connection before it grants anything, and the debug build's is four
# times larger. Artefacts go to kde/. Where KWin is not installed, the
# session script says so (77).
kde_artifacts=$artifacts/kde
mkdir -p "$kde_artifacts"
stage=$(mktemp -d /tmp/pelta-kde-stage.XXXXXX)
trap 'rm -rf "$stage"' EXIT
for file in pelta pelta-web.so src/cli/pelta-cli tests/e2e/e2e_paste_target \
  tests/e2e/e2e_wayland_copy_source tests/wayland/wayland_send_keys; do
  mkdir -p "$stage/build/$(dirname "$file")"
  cp "$build/$file" "$stage/build/$file"
done
objcopy --strip-debug "$stage/build/pelta"
mkdir -p "$stage/repo/tests/support" "$stage/repo/data"
cp -r "$here" "$stage/repo/tests/e2e"
cp "$here/../support/session-bus.conf" "$stage/repo/tests/support/"
cp "$here/../../data/com.pelta.app.desktop" "$stage/repo/data/"
chmod 755 "$stage"
give_to_test_user "$stage" "$kde_artifacts"
set +e
"$stage/repo/tests/e2e/kwinsession.sh" "$stage/repo/tests/e2e/kde_steps.sh" "$stage/build" \
  "$kde_artifacts"
status=$?
set -e
if [ "$status" -eq 77 ]; then
  echo "skipped: the KDE steps (see the reason above)"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
