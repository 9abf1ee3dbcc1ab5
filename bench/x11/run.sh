#!/usr/bin/env bash
# Builds the release preset with the desktop backend and runs the X11
# capture bench (its own Xvfb): xclip write → row committed (median, p99)
# and the burst capture shares. Optional argument: copies per run (1000).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release -DPELTA_BUILD_DESKTOP=ON >/dev/null
cmake --build --preset release --target x11_capture_bench -j "$(nproc)"
build/release/bench/x11/x11_capture_bench "${1:-1000}"
