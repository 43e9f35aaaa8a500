#!/usr/bin/env bash
# Builds Lumora Test POS, starts the demo service on the example's port and
# opens the register; the service stops again when the window closes.
set -euo pipefail
cd "$(dirname "$0")"

if [ "$(uname -s)" = Linux ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] \
    && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so no window can open." >&2
    echo "run.sh: run it in a desktop session (or over ssh -X); ./test.sh needs no display." >&2
    exit 1
fi

bash scripts/install-deps.sh --run
cmake -S . -B build -DPOS_BUILD_BENCHMARKS=OFF
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"

port=$(sed -n 's/^[[:space:]]*"port"[[:space:]]*:[[:space:]]*\([0-9][0-9]*\).*/\1/p' \
    examples/demo/settings.json | head -n 1)
service_log=build/demo-service.log
service_pid=

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if listening "$port"; then
    echo "run.sh: something already listens on 127.0.0.1:$port; using it as the service"
else
    build/tools/demo-service/lumora-demo-service --port "$port" >"$service_log" 2>&1 &
    service_pid=$!
    # The service prints its address once it listens.
    for _ in $(seq 50); do
        grep -q listening "$service_log" && break
        if ! kill -0 "$service_pid" 2>/dev/null; then
            service_pid=
            echo "run.sh: the demo service did not start:" >&2
            cat "$service_log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "run.sh: demo service on 127.0.0.1:$port, one line per exchange in $service_log"
fi

status=0
build/lumora-pos "$@" || status=$?
exit "$status"
