#!/usr/bin/env bash
# Sets up, builds and starts Pelta from the build tree on the current X
# display. Arguments go to pelta (for example --data-dir DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no X display here (DISPLAY is not set).
Pelta is a desktop program: run this from a terminal of your X11 (or
XWayland) session. To try it on a headless machine, use a virtual display:
  xvfb-run -a -s '-screen 0 1280x800x24' scripts/run.sh
MSG
  exit 1
fi
scripts/setup.sh
(cd ui && npm run build)
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pelta pelta-cli
exec build/release/pelta "$@"
