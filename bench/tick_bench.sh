#!/bin/bash
# Builds and runs the tick benchmark in a private home (the program reads and writes its settings).
# Usage: bench/tick_bench.sh [build-dir] [idle-ticks] [pass-ticks]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_tick -j4 >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,config,data,xdg,runtime,tmp}
chmod 700 "$root/runtime"
env QUILLMERE_TEST_ROOT="$root" HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CONFIG_DIRS="$root/xdg" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen \
    "$build/tests/bench_tick" "${2:-20000}" "${3:-200}"
