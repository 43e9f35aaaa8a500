#!/usr/bin/env bash
# Builds the benchmarks in release mode in build-bench/ and prints the table.
# Arguments go to the benchmark executable, e.g. --benchmark_repetitions=9 or
# --benchmark_filter=expansion.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPOS_BUILD_TESTS=OFF -DPOS_BUILD_BENCHMARKS=ON
cmake --build build-bench --parallel "$(nproc 2>/dev/null || echo 2)" --target pos-bench pos-load-bench

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
build-bench/bench/pos-bench "$@"
exec build-bench/bench/pos-load-bench
