#!/usr/bin/env bash
# Installs the build tree BUILD_DIR into temporary prefixes and checks the
# installed files: a plain install holds the two programs, the web module
# the desktop program loads, the launcher, the icon, the manual pages, the
# metainfo, the copyright file and the marker that makes it updatable; a
# package-style install (the "cli", "desktop" and "doc" components) holds
# the same without the marker. The launcher must be a valid desktop entry
# and the metainfo valid AppStream. The generated documents are removed from
# BUILD_DIR first: the install makes them again.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program_files=(
  ./bin/pelta ./bin/pelta-cli
  ./lib/pelta/pelta-web.so
  ./share/man/man1/pelta.1.gz ./share/man/man1/pelta-cli.1.gz
  ./share/doc/pelta/copyright ./share/doc/pelta/changelog.gz
  ./share/metainfo/com.pelta.app.metainfo.xml
  ./share/applications/com.pelta.app.desktop
  ./share/icons/hicolor/128x128/apps/com.pelta.app.png
  ./share/icons/hicolor/48x48/apps/com.pelta.app.png
  ./share/icons/hicolor/scalable/apps/com.pelta.app.svg)

# expect_files PREFIX FILE... : PREFIX holds exactly these files.
expect_files() {
  local prefix=$1
  shift
  local actual expected
  actual=$(cd "$prefix" && find . -type f | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$actual" != "$expected" ]; then
    echo "installed files in $prefix differ from the expected list:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
  fi
}

# The manual pages and the changelog are made by the build; a tree built
# target by target (or whose build stopped early) lacks them, and the install
# makes them itself. Removed here so the plain install shows it does.
rm -f "$build"/man/pelta.1.gz "$build"/man/pelta-cli.1.gz "$build"/doc/changelog.gz
cmake --install "$build" --prefix "$work/plain" >/dev/null
[ "$(zcat "$work/plain/share/man/man1/pelta.1.gz" | grep -c '^\.TH')" = 1 ] || {
  echo "the installed manual page pelta(1) is not a manual page"
  exit 1
}
expect_files "$work/plain" "${program_files[@]}" ./share/pelta/updatable-installation
desktop-file-validate "$work/plain/share/applications/com.pelta.app.desktop"
# KWin finds the launcher of a client by the full path of its program.
grep -qx "Exec=$work/plain/bin/pelta" "$work/plain/share/applications/com.pelta.app.desktop" || {
  echo "the launcher does not run the installed program by its full path"
  exit 1
}
appstreamcli validate --no-net "$work/plain/share/metainfo/com.pelta.app.metainfo.xml" >/dev/null

for component in cli desktop doc; do
  cmake --install "$build" --prefix "$work/package" --component "$component" >/dev/null
done
expect_files "$work/package" "${program_files[@]}"
