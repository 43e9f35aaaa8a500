#!/usr/bin/env bash
# Checks the layout of the changed C++ files, builds everything and runs the
# tests headless: on Qt 5 in build/, or with --qt6 on Qt 6 in build-qt6/.
# Usage: ./test.sh [--qt6]
set -euo pipefail
cd "$(dirname "$0")"

options=()
build=build
major=5
case "${1:-}" in
    "") ;;
    --qt6) options=(--qt6) build=build-qt6 major=6 ;;
    *) echo "usage: ./test.sh [--qt6]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh "${options[@]}"
bash scripts/check-format.sh
cmake -S . -B "$build" -DPOS_QT_MAJOR="$major" -DPOS_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
cd "$build"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
