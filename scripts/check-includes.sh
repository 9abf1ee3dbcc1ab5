#!/usr/bin/env bash
# Keeps the include graph between the folders of src/ one-way: a file may
# include headers of its own module and of modules in lower rows of the
# table below, never of its own row or a higher one. A module missing from
# the table fails the check, so a new folder gets a place in the order.
# `scripts/check-includes.sh --graph` prints the edges with their counts.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first; a row lists modules that never include each other. The
# desktop backends sit where their includes put them: x11 reads images and
# media, gtk builds on x11 and uses the app's window colours.
layers=(
  "base"
  "platform"
  "secrets rich db platform/fake platform/curl"
  "clipboard processes state media"
  "popup transform platform/x11"
  "capture updates"
  "paste"
  "app"
  "commands platform/gtk"
  "cli main"
)

declare -A rank
for i in "${!layers[@]}"; do
  for module in ${layers[$i]}; do rank[$module]=$i; done
done

# The module of a path below src/ ("platform/x11/..." is platform/x11,
# "platform/clipboard.h" is platform, "main.cpp" is main).
module_of() {
  local path=$1
  case $path in
    platform/*/*) path=${path#platform/}; echo "platform/${path%%/*}" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "${path%%.*}" ;;
  esac
}

edges=$(git ls-files 'src/*.h' 'src/*.cpp' 'src/*.in' |
  while read -r file; do
    from=$(module_of "${file#src/}")
    sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file" |
      while read -r header; do
        case $header in */*) ;; *) continue ;; esac  # a file beside it
        to=$(module_of "$header")
        [ "$to" = "$from" ] || echo "$from $to $file $header"
      done
  done)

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
  [ -n "${rank[$from]+set}" ] && [ -n "${rank[$to]+set}" ] || continue
  if [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "$file includes \"$header\": $from may not include $to"; bad=1
  fi
done <<<"$edges"
exit $bad
