# Helpers of the end-to-end steps: waiting for conditions, windows, shots.

# wait_for DESCRIPTION SECONDS COMMAND...: runs COMMAND every 100 ms until it
# succeeds; fails the test after SECONDS.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: timed out after ${seconds}s waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}

# The id of the visible window titled exactly $1 (fails when there is none).
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 | grep .; }
window_shown() { window_id "$1" >/dev/null; }
window_gone() { ! window_id "$1" >/dev/null; }

# activate TITLE [XDOTOOL-COMMAND...]: brings the window titled TITLE to the
# front and runs the chained xdotool commands in it. The window is searched
# again until it is found: a search while another window is being destroyed
# can come back empty, and an empty id would make xdotool act on window 0.
activate() {
  local title=$1
  shift
  local id deadline=$((SECONDS + 10))
  until id=$(window_id "$title"); do
    if ((SECONDS >= deadline)); then
      echo "FAIL: no window \"$title\" to bring to the front" >&2
      return 1
    fi
    sleep 0.1
  done
  xdotool windowactivate --sync "$id" "$@"
}

# shot NAME: the whole screen as NAME.png in the artefacts folder.
shot() { import -window root "$ARTIFACTS/$1.png"; }

# no_gl_in PID: the process maps none of Mesa's GL (its EGL or GLX vendor,
# a DRI driver or the LLVM they bring); its pages are drawn by WebKit's web
# process. A map that cannot be read fails the check: it proves nothing.
no_gl_in() {
  local maps
  maps=$(cat "/proc/$1/maps") || return 1
  [ -n "$maps" ] && ! grep -qE 'libEGL_mesa|libGLX_mesa|/dri/|libLLVM' <<<"$maps"
}

# status_of PID: waits for the child PID of this shell to end and sets
# `status` to its exit status.
status_of() {
  status=0
  wait "$1" || status=$?
}

pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  return 1
}

# painted TITLE: the window titled TITLE shows more than one flat colour
# (its page has drawn).
painted() {
  local id
  id=$(window_id "$1") || return 1
  local spread
  spread=$(import -window "$id" -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null) ||
    return 1
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'
}

# press_start_recording: Return on the welcome page (its focused button,
# "Start recording"), then up to a second for the program to count the
# consent. Presses the key with the caller's `keys` where it has one (a
# Wayland session's keyboard), else with xdotool in the settings window;
# `cli` is pelta-cli on the program's data folder. The page may still be
# loading when its window maps: wait on this until it succeeds.
consented() { cli call get_status | grep -q '"consentGiven":true'; }
press_start_recording() {
  if declare -F keys >/dev/null; then
    keys return
  else
    activate "Pelta Settings" key --clearmodifiers Return
  fi
  for _ in $(seq 1 10); do
    consented && return 0
    sleep 0.1
  done
  return 1
}

# The program $pelta_pid ended: gone, or a zombie waiting for the shell to
# collect its status.
ended() { ! kill -0 "$pelta_pid" || [ "$(awk '{ print $3 }' "/proc/$pelta_pid/stat")" = Z ]; }

# The ordinary user the steps that must not run as root run as: root reads
# every process's /proc files (CAP_SYS_PTRACE), which hides what a user's
# desktop services meet (KWin grants its restricted interfaces only to a
# client whose /proc/PID/exe it can read).
E2E_TEST_USER=pelta-e2e

# as_test_user COMMAND...: runs COMMAND as an ordinary user, with the
# caller's environment. Not root: as the caller itself. Root: as
# $E2E_TEST_USER (a system user without home or login, created on first
# use), with no capability left; what COMMAND reads must be readable by
# that user and what it writes writable (see give_to_test_user).
as_test_user() {
  if [ "$(id -u)" -ne 0 ]; then
    "$@"
    return
  fi
  ensure_test_user
  setpriv --reuid="$E2E_TEST_USER" --regid="$E2E_TEST_USER" --init-groups \
    --inh-caps=-all -- "$@"
}

# rerun_as_test_user SCRIPT [ARGS...]: as root, runs SCRIPT (the caller
# itself) as the test user and ends the caller with its status; otherwise
# returns at once. For the session scripts, whose whole session (bus,
# compositor, portal, program) must belong to one ordinary user.
rerun_as_test_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  local status=0
  as_test_user "$@" || status=$?
  exit "$status"
}

# ensure_test_user: creates $E2E_TEST_USER unless it exists (a run that
# creates it at the same time wins the race: either way it exists).
ensure_test_user() {
  id -u "$E2E_TEST_USER" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$E2E_TEST_USER" 2>/dev/null ||
    id -u "$E2E_TEST_USER" >/dev/null
}

# give_to_test_user PATH...: as root, makes each PATH (a folder, with what
# it holds) belong to the user as_test_user runs as; otherwise does nothing.
give_to_test_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  ensure_test_user
  chown -R "$E2E_TEST_USER:$E2E_TEST_USER" "$@"
}

# prepare_test_user WRITABLE_DIR PATH...: as root, creates the test user,
# gives it WRITABLE_DIR (the artefacts) and lets it reach that and each
# PATH: the folders above them that others may not search get that
# permission (a checkout under /root), nothing more. Does nothing for
# another user.
prepare_test_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  ensure_test_user
  chown -R "$E2E_TEST_USER:" "$1"
  local path dir
  for path in "$@"; do
    dir=$(cd "$path" && pwd)
    until [ "$dir" = / ]; do
      setpriv --reuid="$E2E_TEST_USER" --regid="$E2E_TEST_USER" --clear-groups test -x "$dir" ||
        chmod o+x "$dir"
      dir=$(dirname "$dir")
    done
  done
}
