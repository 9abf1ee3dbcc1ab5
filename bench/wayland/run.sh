#!/usr/bin/env bash
# Builds the release preset with the desktop backends and runs the Wayland
# capture bench (its own headless sway): wl-copy → row committed (median,
# p99). Optional argument: copies (1000).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release -DPELTA_BUILD_DESKTOP=ON >/dev/null
cmake --build --preset release --target wayland_capture_bench -j "$(nproc)"
build/release/bench/wayland/wayland_capture_bench "${1:-1000}"
