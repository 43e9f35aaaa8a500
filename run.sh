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

# The first "ip" / "port" of a settings.json: $1 the key, $2 the file.
setting() {
    sed -n "s/^[[:space:]]*\"$1\"[[:space:]]*:[[:space:]]*\"\{0,1\}\([^\",]*\).*/\1/p" "$2" 2>/dev/null | head -n 1
}

port=$(setting port examples/demo/settings.json)

# Without a --config of the caller's the register opens the example that the
# build copies next to it, so it talks to the demo service started below
# whatever directory it remembers from an earlier start.
config_dir=
previous=
for arg in "$@"; do
    case "$arg" in
        --config=*) config_dir=${arg#--config=} ;;
        *) [ "$previous" = --config ] && config_dir=$arg ;;
    esac
    previous=$arg
done
if [ -z "$config_dir" ]; then
    config_dir=$PWD/build
    set -- --config "$config_dir" "$@"
fi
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

target="$(setting ip "$config_dir/settings.json"):$(setting port "$config_dir/settings.json")"
if [ "$target" = "127.0.0.1:$port" ]; then
    echo "run.sh: the register uses $config_dir and talks to the demo service on $target"
else
    echo "run.sh: note: the register uses $config_dir, which names the service $target, not the demo service on 127.0.0.1:$port"
fi

status=0
build/lumora-pos "$@" || status=$?
exit "$status"
