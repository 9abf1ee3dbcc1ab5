#!/usr/bin/env bash
# Checks the Debian package built in BUILD_DIR (cmake --build BUILD_DIR
# --target package): its exact file list, version and computed Depends;
# lintian, appstreamcli and desktop-file-validate on it; then installs it
# with apt, runs the installed /usr/bin/pelta on a private X desktop for one
# copy and paste (installed_steps.sh), finds its manual pages, removes it
# and checks that no file of it is left. Installing needs root (or sudo
# without a password) and a machine without another Pelta package; without
# them that part is skipped with the reason. Last, pelta-cli forget-me
# leaves nothing of Pelta in a temporary HOME.
#   check_package.sh BUILD_DIR HELPERS_BUILD_DIR
# HELPERS_BUILD_DIR holds the end-to-end helper programs
# (tests/e2e/e2e_paste_target), built by any configuration with tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
helpers=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/pelta-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/pelta_${version}_${arch}.deb
[ -f "$deb" ] || fail "no package $deb (cmake --build $build --target package)"

# The package holds exactly these files (directories aside).
expected=(
  ./usr/bin/pelta ./usr/bin/pelta-cli
  ./usr/lib/pelta/pelta-web.so
  ./usr/share/applications/com.pelta.app.desktop
  ./usr/share/metainfo/com.pelta.app.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/com.pelta.app.svg
  ./usr/share/icons/hicolor/48x48/apps/com.pelta.app.png
  ./usr/share/icons/hicolor/128x128/apps/com.pelta.app.png
  ./usr/share/man/man1/pelta.1.gz ./usr/share/man/man1/pelta-cli.1.gz
  ./usr/share/doc/pelta/copyright ./usr/share/doc/pelta/changelog.gz)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
if [ "$actual" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") || true
  fail "the package's files differ from the expected list"
fi
pass "the package holds exactly the expected files (no update marker)"

[ "$(dpkg-deb -f "$deb" Package)" = pelta ] || fail "the package is not named pelta"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0; do
  [[ "$depends" == *"$library"* ]] || fail "Depends ($depends) lacks $library"
done
pass "version $version, Depends computed from the programs' libraries"

# Lint: errors fail; the warnings kept are printed for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
pass "lintian finds no errors"

mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/com.pelta.app.metainfo.xml" ||
  fail "the AppStream metainfo does not validate"
newest=$(grep -o '<release version="[^"]*"' "$work/tree/usr/share/metainfo/com.pelta.app.metainfo.xml" |
  head -n1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, not $version"
logged=$(gzip -dc "$work/tree/usr/share/doc/pelta/changelog.gz" | sed -n '1s/^pelta (\([^)]*\)).*/\1/p')
[ "$logged" = "$version" ] || fail "the changelog's newest entry is $logged, not $version"
desktop-file-validate "$work/tree/usr/share/applications/com.pelta.app.desktop" ||
  fail "the desktop file does not validate"
# KWin grants its paste-key and window-list interfaces by the launcher's
# full program path.
grep -qx 'Exec=/usr/bin/pelta' "$work/tree/usr/share/applications/com.pelta.app.desktop" ||
  fail "the launcher does not run /usr/bin/pelta by its full path"
pass "the metainfo and the desktop file validate; metainfo and changelog name version $version"

# pelta-cli forget-me leaves nothing of Pelta in a home that had a history
# and a launch-at-sign-in entry (the build's program: this needs no root).
forget_home=$work/forget-home
mkdir -p "$forget_home/.config/autostart"
(
  export HOME=$forget_home
  unset XDG_DATA_HOME XDG_CONFIG_HOME
  printf 'a copied text' | "$build/src/cli/pelta-cli" add-text
  printf '[Desktop Entry]\n' >"$HOME/.config/autostart/com.pelta.app.desktop"
  "$build/src/cli/pelta-cli" forget-me --yes
)
left=$(cd "$forget_home" && find . -iname '*pelta*')
[ -z "$left" ] || fail "forget-me left: $left"
pass "pelta-cli forget-me --yes leaves nothing of Pelta in the home folder"

# Installing: root, or sudo without a password.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "skipped: installing the package needs root or sudo without a password"
  exit 0
fi
if dpkg-query -W -f='${Status}' pelta 2>/dev/null | grep -q 'installed'; then
  echo "skipped: a pelta package is installed on this machine already; it is left alone"
  exit 0
fi
if [ -e /usr/bin/pelta ] || [ -e /usr/bin/pelta-cli ]; then
  echo "skipped: /usr/bin holds a pelta not from a package; it is left alone"
  exit 0
fi
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }
# Whatever happens, the machine ends without the package.
purge_package() { apt_get purge pelta >/dev/null 2>&1 || true; }
trap 'purge_package; rm -rf "$work"' EXIT
apt_get install "$deb" >"$work/apt-install.log" 2>&1 || {
  cat "$work/apt-install.log"
  fail "apt-get install of the package failed"
}
dpkg -L pelta | sort >"$work/files"
pass "apt-get installs the package"

[ "$(/usr/bin/pelta --version)" = "pelta $version" ] || fail "the installed pelta's version"
pass "the installed pelta is version $version"
# Minimal container images tell dpkg to drop every manual page.
if grep -rqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  echo "skipped: this machine's dpkg drops manual pages (/etc/dpkg/dpkg.cfg.d)"
else
  man -w pelta >/dev/null || fail "man -w pelta finds no page"
  man -w pelta-cli >/dev/null || fail "man -w pelta-cli finds no page"
  pass "man finds pelta(1) and pelta-cli(1)"
fi

"$repo/tests/e2e/xsession.sh" "$here/installed_steps.sh" "$helpers" "$build/package-artifacts"

apt_get remove pelta >"$work/apt-remove.log" 2>&1 || {
  cat "$work/apt-remove.log"
  fail "apt-get remove of the package failed"
}
while read -r path; do
  [ -d "$path" ] && continue
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after removal"; fi
done <"$work/files"
[ ! -e /usr/share/doc/pelta ] || fail "/usr/share/doc/pelta is left after removal"
pass "apt-get remove leaves no file of the package"
