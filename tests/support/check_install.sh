#!/usr/bin/env bash
# Installs the build tree BUILD_DIR into a temporary prefix and checks that
# it holds exactly the two programs, the launcher and the icon, and that
# the launcher is a valid desktop entry.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' \
  ./bin/pelta ./bin/pelta-cli \
  ./share/applications/com.pelta.app.desktop \
  ./share/icons/hicolor/128x128/apps/com.pelta.app.png \
  ./share/icons/hicolor/48x48/apps/com.pelta.app.png \
  ./share/icons/hicolor/scalable/apps/com.pelta.app.svg | sort)
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
desktop-file-validate "$prefix/share/applications/com.pelta.app.desktop"
