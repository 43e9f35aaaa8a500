#!/usr/bin/env bash
# Builds the benchmarks in release mode in build-bench/ and prints the table.
# Arguments go to the benchmark executable, e.g. --benchmark_repetitions=9 or
# --benchmark_filter=expansion.
# The whole-process start-up row runs on the X platform under its own Xvfb:
# POS_BENCH_DISPLAY picks its display (":27"); without it Xvfb takes a free one.
# POS_BUILD_JOBS caps the build's parallel jobs.
# Nothing it starts outlives it, whether it ends, fails or is interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every step runs as a job of its own process group, so that the traps below
# can stop it with all its children (the programs the benchmarks start).
set -m
step_pid=
xvfb_pid=
display_file=$(mktemp)
cleanup() {
    if [ -n "$step_pid" ]; then
        kill -TERM -- "-$step_pid" 2>/dev/null || true
        wait "$step_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "$display_file"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waiting on a job, unlike on a foreground command, lets a signal's trap run
# at once.
step() {
    "$@" &
    step_pid=$!
    local status=0
    wait "$step_pid" || status=$?
    step_pid=
    return "$status"
}

step bash scripts/install-deps.sh --bench >&2
step cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPOS_BUILD_TESTS=OFF -DPOS_BUILD_BENCHMARKS=ON >&2
step cmake --build build-bench --parallel "${POS_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target pos-bench pos-load-bench pos-console-bench >&2

# Xvfb keeps none of this script's output open: a caller reading it through
# a pipe sees its end when the script ends.
if [ -n "${POS_BENCH_DISPLAY:-}" ]; then
    Xvfb "$POS_BENCH_DISPLAY" -screen 0 1400x900x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    echo "${POS_BENCH_DISPLAY#:}" >"$display_file"
else
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp </dev/null >/dev/null 2>&1 3>"$display_file" &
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
step build-bench/bench/pos-bench "$@"
step build-bench/bench/pos-load-bench
step build-bench/bench/pos-console-bench
