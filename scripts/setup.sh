#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pelta
# needs, and the front end's npm packages. Safe to run again: it only
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format clang-tidy
  libsqlite3-dev libicu-dev nlohmann-json3-dev libasio-dev
  libsodium-dev libspng-dev libcurl4-openssl-dev libarchive-dev
  minisign openssl python3
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-randr0-dev libxcb-res0-dev
  libxcb-keysyms1-dev libxcb-xkb-dev libx11-dev libxtst-dev libxdamage-dev libdbus-1-dev openbox xclip xdotool x11-utils dbus dbus-x11
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy imagemagick python3
  libdbusmenu-glib-dev desktop-file-utils
  libwayland-dev wayland-protocols libxkbcommon-dev libgtk-layer-shell-dev
  librust-wayland-protocols-dev plasma-wayland-protocols sway grim wl-clipboard
  kwin-wayland
  xfce4-terminal xterm
  scdoc gzip dpkg-dev lintian appstream man-db
  mutter xwayland python3-gi gir1.2-gtk-3.0 gnome-settings-daemon-common xdg-desktop-portal
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  (cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })
fi
