#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window with the example configuration,
# shown on a virtual X server. The register runs in a temporary home, so the
# per-user list of configuration directories of the real user stays untouched.
# POS_BUILD_DIR names another build directory than build/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${POS_BUILD_DIR:-build}
out=docs/screenshot.png

bash scripts/install-deps.sh --screenshot
cmake -S . -B "$build" -DPOS_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Xvfb picks a free display itself and names it on file descriptor 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir -p "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME

port=$(sed -n 's/^[[:space:]]*"port"[[:space:]]*:[[:space:]]*\([0-9][0-9]*\).*/\1/p' \
    examples/demo/settings.json | head -n 1)
if ! listening "$port"; then
    "$build/tools/demo-service/lumora-demo-service" --port "$port" >"$work/service.log" 2>&1 &
    pids+=($!)
    wait_for 50 grep -q listening "$work/service.log" || { cat "$work/service.log" >&2; exit 1; }
fi

# A copy of the example in the temporary home, so the status bar shows no
# directory of the machine that made the picture.
cp -r examples/demo "$work/home/demo"
"$build/lumora-pos" --config "$work/home/demo" >"$work/pos.log" 2>&1 &
pids+=($!)

# The main window is the register's one large top-level window.
main_window() {
    xwininfo -root -children 2>/dev/null \
        | awk '/\("lumora-pos"/ { split($(NF - 1), g, "x"); if (g[1] + 0 > 300) { print $1; exit } }'
}
has_main_window() {
    [ -n "$(main_window)" ]
}
if ! wait_for 150 has_main_window; then
    echo "screenshot.sh: the main window did not show" >&2
    cat "$work/pos.log" >&2
    exit 1
fi
# Give the first paint of the tiles time to land.
sleep 2
import -window "$(main_window)" "$out"
echo "screenshot.sh: wrote $out"
