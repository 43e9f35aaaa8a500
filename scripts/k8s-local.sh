#!/usr/bin/env bash
# Runs the load Job of docs/kubernetes/ here, with podman instead of a cluster:
# the demo service's pod, the Job's pod template N times (as Kubernetes would
# make it for indexes 0 to N-1), then the merge Job's pod, all on the host
# network against the demo service on 127.0.0.1. Prints the merged report and
# then one `load` process with the same registers in all, for comparison.
# Needs root and the image (scripts/image.sh); takes about twice DURATION.
# Usage: scripts/k8s-local.sh [--image NAME] [--registers R] [--duration S] N
#   N            pods, parallelism and completions of the Job (1 to 32)
#   --registers  registers a pod (default 20)
#   --duration   seconds of load (default 10)
#   --image      the image (default localhost/lumora-test-pos:VERSION of the project)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '8,12s/^# \{0,1\}//p' "$0" >&2
    exit "${1:-64}"
}

version=$(sed -n 's/^project(LumoraTestPOS VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
image=localhost/lumora-test-pos:${version}
registers=20
duration=10
pods=
while [ $# -gt 0 ]; do
    case "$1" in
        --image) [ $# -ge 2 ] || usage; image=$2; shift 2 ;;
        --registers) [ $# -ge 2 ] || usage; registers=$2; shift 2 ;;
        --duration) [ $# -ge 2 ] || usage; duration=$2; shift 2 ;;
        -h | --help) usage 0 ;;
        -*) echo "k8s-local.sh: unknown option '$1'" >&2; usage ;;
        *) [ -z "$pods" ] || usage; pods=$1; shift ;;
    esac
done
if ! [[ "$pods" =~ ^[0-9]+$ && "$registers" =~ ^[0-9]+$ && "$duration" =~ ^[0-9]+$ ]] \
    || [ "$pods" -lt 1 ] || [ "$pods" -gt 32 ]; then
    usage
fi

bash scripts/install-deps.sh --image
export CONTAINERS_CONF=${CONTAINERS_CONF:-$PWD/scripts/containers.conf}
podman image exists "$image" || {
    echo "k8s-local.sh: no image $image; build it with scripts/image.sh" >&2
    exit 2
}

python3 tests/check_manifests.py --examples examples/demo docs/kubernetes

work=$(mktemp -d)
volume=lumora-load-reports-$$
played=()
cleanup() {
    for manifest in "${played[@]}"; do
        podman kube down "$manifest" >/dev/null 2>&1 || true
    done
    podman volume rm --force "$volume" lumora-load-config >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run=k$(date +%H%M%S)
# Long enough for every pod to be made before it: they all start at once.
start_at=$(($(date +%s) + 5 + pods))

# The pods as the cluster would make them from the manifests: the Job's
# template gains JOB_COMPLETION_INDEX, the service moves to loopback, the
# claim becomes this run's podman volume and run.yaml gets this run's values.
python3 - "$work" "$image" "$port" "$pods" "$registers" "$duration" "$volume" "$run" \
    "$start_at" <<'EOF'
import copy
import sys

import yaml

work, image, port, pods, registers, duration, volume, run, start_at = sys.argv[1:]
docs = "docs/kubernetes/"


def body_of(obj):
    """What an object, or a pod template, holds besides its type and its name."""
    return next(v for k, v in obj.items() if k not in ("apiVersion", "kind", "metadata"))


def load(name):
    with open(docs + name, encoding="utf-8") as f:
        return list(yaml.safe_load_all(f))


def write(name, obj):
    with open(f"{work}/{name}", "w", encoding="utf-8") as f:
        yaml.safe_dump(obj, f, allow_unicode=True, sort_keys=False)


def pod(name, template):
    made = {"apiVersion": "v1", "kind": "Pod", "metadata": {"name": name}}
    made.update(copy.deepcopy({k: v for k, v in template.items() if k != "metadata"}))
    body = body_of(made)
    for c in body["containers"]:
        c["image"] = image
    for v in body.get("volumes", []):
        if "persistentVolumeClaim" in v:
            v["persistentVolumeClaim"]["claimName"] = volume
    return made


def container(obj):
    return body_of(obj)["containers"][0]


def set_env(container, **values):
    for e in container["env"]:
        if e["name"] in values:
            e["value"] = values.pop(e["name"])
    container["env"] += [{"name": k, "value": v} for k, v in values.items()]


demo = next(d for d in load("demo-service.yaml") if d["kind"] == "Deployment")
service = pod("lumora-demo", body_of(demo)["template"])
# On the host network a port needs no mapping, and podman refuses one.
container(service).pop("ports")
args = container(service)["args"]
args[args.index("--host") + 1] = "127.0.0.1"
args[args.index("--port") + 1] = port
write("demo.yaml", service)

job = load("load-job.yaml")[0]
for i in range(int(pods)):
    p = pod(f"lumora-load-{i}", body_of(job)["template"])
    set_env(container(p), SHARDS=pods, REGISTERS=registers, DURATION=duration,
            SERVICE=f"127.0.0.1:{port}", JOB_COMPLETION_INDEX=str(i))
    write(f"load-{i}.yaml", p)

single = pod("lumora-load-single", body_of(job)["template"])
threads = next(e["value"] for e in container(single)["env"] if e["name"] == "THREADS")
set_env(container(single), SHARDS="1", REGISTERS=str(int(registers) * int(pods)),
        THREADS=str(int(threads) * int(pods)), DURATION=duration, SERVICE=f"127.0.0.1:{port}",
        JOB_COMPLETION_INDEX="0")
write("single.yaml", single)

merge = pod("lumora-load-merge", body_of(load("merge-job.yaml")[0])["template"])
set_env(container(merge), SHARDS=pods, DURATION=duration)
write("merge.yaml", merge)

config = load("run.yaml")[0]
config["data"] = {"START_AT": start_at, "RUN": run}
write("run.yaml", config)
config["data"] = {"START_AT": "@START_AT@", "RUN": run + "s"}
write("run-single.yaml", config)
EOF

# kube play keeps a ConfigMap's files in a volume named after it, and would
# reuse one left by an earlier run.
podman volume rm --force lumora-load-config >/dev/null 2>&1 || true
podman volume create "$volume" >/dev/null
mountpoint=$(podman volume inspect --format '{{.Mountpoint}}' "$volume")
# What fsGroup does for a cluster's volume: the pods' user may write it.
chown 10001:10001 "$mountpoint"

play() {
    played+=("$1")
    podman kube play --network host --configmap docs/kubernetes/configmap.yaml \
        --configmap "$2" "$1" >/dev/null
}
play "$work/demo.yaml" "$work/run.yaml"
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.2
done
echo "k8s-local.sh: demo service on 127.0.0.1:$port; $pods pods of $registers registers for $duration s, starting at $start_at"
for ((i = 0; i < pods; i++)); do
    play "$work/load-$i.yaml" "$work/run.yaml"
done
play "$work/merge.yaml" "$work/run.yaml"
merge_code=$(podman wait lumora-load-merge-merge)
for ((i = 0; i < pods; i++)); do
    echo "--- pod $i: $(podman logs lumora-load-$i-load 2>&1 | head -n 1)"
done
echo "--- merged by the merge pod (exit code $merge_code)"
podman logs lumora-load-merge-merge

# One process with all the registers, from the same pod template.
single_start=$(($(date +%s) + 3))
sed -i "s/@START_AT@/$single_start/" "$work/run-single.yaml"
play "$work/single.yaml" "$work/run-single.yaml"
podman wait lumora-load-single-load >/dev/null

python3 - "$mountpoint" "$run" "$pods" <<'EOF'
import glob
import json
import sys

root, run, pods = sys.argv[1], sys.argv[2], int(sys.argv[3])


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


parts = [read(p) for p in sorted(glob.glob(f"{root}/{run}/report-*.json"))]
merged = read(f"{root}/{run}/merged.json")
single = read(glob.glob(f"{root}/{run}s/report-*.json")[0])
summed = sum(p["exchanges"] for p in parts)
print(f"--- {len(parts)} reports of {pods} pods: exchanges {' + '.join(str(p['exchanges']) for p in parts)}"
      f" = {summed}; merged {merged['exchanges']}"
      + (" (equal)" if summed == merged["exchanges"] else " (NOT EQUAL)"))
print(f"{'':24}{'registers':>10}{'exchanges':>11}{'errors':>8}{'span s':>8}{'per s':>9}"
      f"{'p50 ms':>8}{'p99 ms':>8}")
for name, r in (("merged pods", merged), ("one process", single)):
    errors = sum(r["errors"].values()) if isinstance(r["errors"], dict) else r["errors"]
    span = (r["finishedMs"] - r["startedMs"]) / 1000
    lat = r["latency"]
    print(f"{name:24}{r['registers']:>10}{r['exchanges']:>11}{errors:>8}{span:>8.2f}"
          f"{r['throughput']:>9.0f}{lat['p50'] / 1000:>8.2f}{lat['p99'] / 1000:>8.2f}")
sys.exit(0 if summed == merged["exchanges"] else 1)
EOF
exit "$merge_code"
