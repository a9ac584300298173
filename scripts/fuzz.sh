#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for the given time, then
# prints a table: target, executions, executions a second, corpus size,
# crashes. Exits non-zero when any target crashed.
#
#   scripts/fuzz.sh [seconds]        default 60 seconds a target
#   KR_FUZZ_JOBS=n                   targets run side by side (default 1)
#   KR_FUZZ_TARGETS="a b"            only these targets
#   KR_FUZZ_BUILD_DIR=dir            build folder (default build-fuzz)
#
# The run's corpus grows in <build>/fuzz-work/<target>/, seeded from
# fuzz/corpus/<target>/; crashing inputs land in <build>/fuzz-crashes/
# <target>/. Keep every crashing input in fuzz/corpus/<target>/ once it is
# fixed: ctest replays that folder in the ordinary sanitizer build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
jobs="${KR_FUZZ_JOBS:-1}"
build="${KR_FUZZ_BUILD_DIR:-$here/build-fuzz}"

"$here/scripts/install-deps.sh"

# Only the fuzzers and what they link: no tests, no benchmarks, no program.
# The compiler cache, where there is one, as scripts/build.sh uses it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DKR_FUZZ=ON -DKR_SANITIZE=ON -DKR_TSAN=OFF -DKR_BUILD_TESTS=OFF -DKR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j "$(nproc 2>/dev/null || echo 2)"

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="suppressions=$here/tests/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
export FONTCONFIG_FILE="$here/resources/fonts/fonts.conf"

targets=()
if [ -n "${KR_FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$KR_FUZZ_TARGETS"
else
    for bin in "$build"/fuzz/fuzz_*; do
        [ -f "$bin" ] && [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "[fuzz] no fuzz targets built" >&2
    exit 1
fi

# The targets' stores and files go to memory where the host has it (as the
# radio's temporary folder is): a disk's flush on every store write would
# set the pace of the run.
tmpbase="${TMPDIR:-/tmp}"
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    tmpbase=/dev/shm
fi

logs="$build/fuzz-logs"
mkdir -p "$logs"

run_one() {
    local name="$1"
    local work="$build/fuzz-work/$name"
    local crashes="$build/fuzz-crashes/$name"
    # Only this run's crashes count; earlier ones were kept in the corpus.
    rm -rf "$crashes"
    mkdir -p "$work" "$crashes"
    local seeds=()
    [ -d "$here/fuzz/corpus/$name" ] && seeds=("$here/fuzz/corpus/$name")
    # Each target gets its own temporary folder, so two never share files.
    local tmp
    tmp="$(mktemp -d "$tmpbase/kr-fuzz-$name-XXXXXX")"
    TMPDIR="$tmp" "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=25 -rss_limit_mb=2048 -artifact_prefix="$crashes/" "$work" "${seeds[@]}" \
        >"$logs/$name.log" 2>&1 || true
    rm -rf "$tmp"
}

running=0
for name in "${targets[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-16s %14s %10s %8s %8s\n' target executions "exec/s" corpus crashes
for name in "${targets[@]}"; do
    log="$logs/$name.log"
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)"
    rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)"
    corpus="$(find "$build/fuzz-work/$name" -type f | wc -l)"
    crashes="$(find "$build/fuzz-crashes/$name" -type f | wc -l)"
    # A run that ended without its final statistics died some other way.
    if [ -z "$execs" ]; then
        execs="-"
        rate="-"
        [ "$crashes" -eq 0 ] && crashes=1
    fi
    printf '%-16s %14s %10s %8s %8s\n' "$name" "$execs" "$rate" "$corpus" "$crashes"
    if [ "$crashes" -gt 0 ]; then
        failed=1
        echo "  see $log and $build/fuzz-crashes/$name/" >&2
    fi
done
exit "$failed"
