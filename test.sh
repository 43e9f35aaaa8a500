#!/usr/bin/env bash
# Checks the layout of the changed C++ files, builds everything and runs the
# tests headless.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build -DPOS_BUILD_BENCHMARKS=OFF
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
cd build
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
