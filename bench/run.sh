#!/usr/bin/env bash
# Builds the benchmarks in release mode in build-bench/ and prints the table.
# Arguments go to the benchmark executable, e.g. --benchmark_repetitions=9 or
# --benchmark_filter=expansion.
# The whole-process start-up row runs on the X platform under its own Xvfb:
# POS_BENCH_DISPLAY picks its display (":27"); without it Xvfb takes a free one.
# POS_BUILD_JOBS caps the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPOS_BUILD_TESTS=OFF -DPOS_BUILD_BENCHMARKS=ON
cmake --build build-bench --parallel "${POS_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target pos-bench pos-load-bench

xvfb_pid=
display_file=$(mktemp)
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -f "$display_file"
}
trap cleanup EXIT

if [ -n "${POS_BENCH_DISPLAY:-}" ]; then
    Xvfb "$POS_BENCH_DISPLAY" -screen 0 1400x900x24 -nolisten tcp 2>/dev/null &
    xvfb_pid=$!
    echo "${POS_BENCH_DISPLAY#:}" >"$display_file"
else
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
fi
for _ in $(seq 100); do
    number=$(cat "$display_file")
    [ -n "$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1 && break
    sleep 0.1
done
if xdpyinfo -display ":$(cat "$display_file")" >/dev/null 2>&1; then
    export DISPLAY=":$(cat "$display_file")"
else
    echo "bench/run.sh: Xvfb did not start; the start-up row runs offscreen only" >&2
    unset DISPLAY
fi

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
build-bench/bench/pos-bench "$@"
exec build-bench/bench/pos-load-bench
