#!/usr/bin/env bash
# Sets up, builds and starts Pelta. Until the desktop backend lands this
# builds pelta-cli and shows the current status and history page of the
# user's data folder; arguments are passed to pelta-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pelta-cli
cli=build/release/src/cli/pelta-cli
if (($#)); then exec "$cli" "$@"; fi
echo "The desktop backend is still to come; pelta-cli works on your history today."
"$cli" call get_status
"$cli" call search '{"query":"","filter":"all","offset":0,"limit":20}'
