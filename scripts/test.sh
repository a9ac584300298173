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
    # Warnings fail this build, so the tree stays free of them. Not under
    # ThreadSanitizer: GCC warns there about atomics it cannot instrument.
    "$here/scripts/build.sh" "$build" -DKR_SANITIZE=ON -DKR_TSAN=OFF -DKR_WERROR=ON
    label=()
fi

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
cd "$build"
jobs="$(nproc 2>/dev/null || echo 2)"
# The simulator-driven tests keep real time; starting all of them at once on
# a very wide machine only adds contention, so a dozen run side by side.
[ "$jobs" -gt 12 ] && jobs=12
# Every test must pass the first time: a failure is not run again.
status=0
ctest --output-on-failure -j "$jobs" "${label[@]}" "$@" || status=$?
if [ "$status" -ne 0 ]; then
    # The summary above names the failing tests; their own lines come last so
    # that the end of the log says what went wrong.
    echo "== What the failing tests reported =="
    grep -h -B2 -A3 -E '^(FAIL!|XPASS)|AddressSanitizer|runtime error:|Received signal' \
        Testing/Temporary/LastTest*.log 2>/dev/null | tail -n 80 || true
    exit "$status"
fi
