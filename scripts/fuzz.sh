#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz/ with the address and
# undefined-behaviour sanitizers in build-fuzz/ (or FUZZ_BUILD_DIR) and runs
# each one for SECONDS (default 60) from its committed corpus and dictionary,
# one after another.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]   (JOBS=N limits the build's parallelism)
# Prints one line per harness: runs, new inputs, findings. New inputs stay in
# build-fuzz/runs/HARNESS/corpus, findings in build-fuzz/runs/HARNESS/findings;
# copy a finding into tests/fuzz/HARNESS/findings/ once it is fixed, so that
# ctest replays it from then on. Exits 1 when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
[ $# -gt 0 ] && shift
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=()
    for main in tests/fuzz/*/main.cpp; do
        harnesses+=("$(basename "$(dirname "$main")")")
    done
fi

bash scripts/install-deps.sh --fuzz
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
    -DPOS_FUZZ=ON -DPOS_BUILD_TESTS=ON -DPOS_BUILD_BENCHMARKS=OFF >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz-$h"); done
cmake --build "$build" --parallel "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}" >/dev/null

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for h in "${harnesses[@]}"; do
    run=$build/runs/$h
    mkdir -p "$run/corpus" "$run/findings"
    before=$(find "$run/findings" -type f | wc -l)
    dict=()
    [ -f "tests/fuzz/$h/$h.dict" ] && dict=(-dict="tests/fuzz/$h/$h.dict")
    "$build/tests/fuzz/fuzz-$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$run/findings/" "${dict[@]}" \
        "$run/corpus" "tests/fuzz/$h/corpus" >"$run/log" 2>&1 || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
    found=$(($(find "$run/findings" -type f | wc -l) - before))
    printf '%-14s %10s runs, %5d new inputs, %d findings\n' "$h:" "${runs:-0}" \
        "$(find "$run/corpus" -type f | wc -l)" "$found"
    [ "$found" -eq 0 ] && [ -n "$runs" ] || failed=1
done
exit "$failed"
