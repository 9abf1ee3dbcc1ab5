#!/usr/bin/env bash
# Keeps the include graph between the folders of src/ one-way: a file may
# include headers of its own module and of modules in lower rows of the
# table below, never of its own row or a higher one. A module missing from
# the table fails the check, so a new folder gets a place in the order.
# `scripts/check-includes.sh --graph` prints the edges with their counts.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first; a row lists modules that never include each other. The
# platform layer sits wholly below the core: the ports, the text codecs of
# rich/ and base/ are all it may reach. Within it the desktop folders sit
# where their includes put them: the Linux pieces the backends share, the
# protocol backends (X11, Wayland, portals, GNOME), KDE's ports over the
# Wayland connection, the session's probe, plan and assembly over all of
# them, and the GTK shell and application on top.
layers=(
  "base"
  "rich"
  "platform"
  "platform/fake platform/curl platform/headless platform/linux platform/sway"
  "platform/x11 platform/wayland platform/portal platform/gnome"
  "platform/kde"
  "platform/session"
  "platform/gtk"
  "secrets db"
  "clipboard processes state media"
  "popup transform"
  "capture updates"
  "paste"
  "app"
  "commands"
  "cli main"
)

declare -A rank
for i in "${!layers[@]}"; do
  for module in ${layers[$i]}; do rank[$module]=$i; done
done

# One line "from to file header" per include of another module's header.
# The module of a path below src/: "platform/x11/..." is platform/x11,
# "platform/clipboard.h" is platform, "main.cpp" is main.
# shellcheck disable=SC2016 # the awk program is single-quoted on purpose
edges=$(git ls-files 'src/*.h' 'src/*.cpp' 'src/*.in' | xargs awk '
  function module_of(path, parts, n) {
    n = split(path, parts, "/")
    if (n == 1) { sub(/\..*/, "", parts[1]); return parts[1] }
    if (parts[1] == "platform" && n > 2) return "platform/" parts[2]
    return parts[1]
  }
  match($0, /^[ \t]*#[ \t]*include[ \t]+"[^"]+"/) {
    header = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", header); sub(/"$/, "", header)
    if (header !~ /\//) next  # a file beside it
    from = module_of(substr(FILENAME, 5)); to = module_of(header)
    if (from != to) print from, to, FILENAME, header
  }')

if [ "${1:-}" = "--graph" ]; then
  echo "$edges" | awk 'NF { print $1 " -> " $2 }' | sort | uniq -c
  exit 0
fi

bad=0
while read -r from to file header; do
  [ -n "$from" ] || continue
  for module in "$from" "$to"; do
    if [ -z "${rank[$module]+set}" ]; then
      echo "$file: module \"$module\" has no row in scripts/check-includes.sh"; bad=1
    fi
  done
  if [ -z "${rank[$from]+set}" ] || [ -z "${rank[$to]+set}" ]; then continue; fi
  if [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "$file includes \"$header\": $from may not include $to"; bad=1
  fi
done <<<"$edges"

# X11 and XCB headers (GDK's X11 header among them) stay in the X11 backend.
while IFS= read -r hit; do
  echo "$hit: X11 headers belong in src/platform/x11"; bad=1
done < <(git ls-files 'src/*.h' 'src/*.cpp' | grep -v '^src/platform/x11/' |
           xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(X11/|xcb/|gdk/gdkx\.h)' || true)
# Wayland headers (the generated protocol headers among them) stay in the
# Wayland backend and KDE's ports built on it; the GTK shell reaches
# Wayland only through GTK's own libraries (gtk-layer-shell).
while IFS= read -r hit; do
  echo "$hit: Wayland headers belong in src/platform/wayland (or src/platform/kde)"; bad=1
done < <(git ls-files 'src/*.h' 'src/*.cpp' | grep -vE '^src/platform/(wayland|kde)/' |
           xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](wayland-|xkbcommon/)|-client-protocol\.h"' || true)
exit $bad
