#!/usr/bin/env bash
# Configures and builds the tree: scripts/build.sh <build-dir> [cmake options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: $0 <build-dir> [cmake options...]}"
shift
jobs="${KR_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# A compiler cache, where the machine has one, makes rebuilds of other
# checkouts of the tree cheap.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the checkout, so a clone in another folder hits too.
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build "$build" -j "$jobs"
