#!/usr/bin/env bash
# Installs the Debian packages, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole ctest suite headless.
# Every test lays its own temporary sysroot. Extra arguments go to ctest.
#   KR_TSAN=1 scripts/test.sh   builds with ThreadSanitizer and runs the
#                               concurrency tests (label "concurrency").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"

if [ "${KR_TSAN:-0}" = "1" ]; then
    build="${KR_BUILD_DIR:-$here/build-tsan}"
    "$here/scripts/build.sh" "$build" -DKR_TSAN=ON -DKR_SANITIZE=OFF -DKR_BUILD_BENCH=OFF
    label=(-L concurrency)
else
    build="${KR_BUILD_DIR:-$here/build-asan}"
    "$here/scripts/build.sh" "$build" -DKR_SANITIZE=ON -DKR_TSAN=OFF
    label=()
fi

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
cd "$build"
jobs="$(nproc 2>/dev/null || echo 2)"
# A test that fails once under load is run again; failing twice fails the run.
ctest --output-on-failure --repeat until-pass:2 -j "$jobs" "${label[@]}" "$@"
