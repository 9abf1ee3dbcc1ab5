#!/usr/bin/env bash
# The whole test run: set-up, the core and the program under AddressSanitizer
# + UBSan, the threaded tests under ThreadSanitizer, a short run of every
# fuzzer, the program end to end on a private X desktop, the Debian package
# (installed, used and removed), and the front end's unit and browser tests.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

step() { printf '\n== %s ==\n' "$*"; }

step "front end: build (embedded in the program)"
(cd ui && npm run build)

step "core, X11 backend and program: build and test under AddressSanitizer + UBSan"
# The desktop backends are built too; their tests start their own Xvfb +
# openbox (label x11) or headless sway (label wayland) per test process.
cmake --preset asan -DPELTA_BUILD_DESKTOP=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" --timeout 600

step "core: threaded tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target threaded_tests
ctest --preset tsan -j "$jobs" -L threads

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  step "fuzzers: short runs"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target fuzzers
  ctest --preset fuzz -j "$jobs" -L fuzz
fi

step "end to end: the real program on a private X desktop (debug build)"
# A debug build of the program alone: WebKitGTK's JavaScript engine in the
# UI process has not been proven under AddressSanitizer yet.
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target pelta pelta-cli e2e_paste_target e2e_tray_panel e2e_copy_source wayland_send_keys e2e_wayland_copy_source
tests/e2e/run.sh build/debug

step "install from source and Debian package: build, install, lint, one copy and paste, removal"
# The README's build for an install (release, no tests or benchmarks), built
# whole as it says, installed into temporary prefixes and the installed tree
# checked; the package is made of the same tree. The end-to-end step built
# the helper programs.
cmake --preset release -DPELTA_BUILD_TESTS=OFF -DPELTA_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$jobs"
tests/support/check_install.sh build/release
cmake --build --preset release -j "$jobs" --target package
tests/package/check_package.sh build/release build/debug

if [ -x scripts/test-ui.sh ]; then
  step "front end"
  scripts/test-ui.sh
fi

step "house rules"
scripts/check-layout.sh
scripts/check-includes.sh
echo "all tests passed"
