#!/usr/bin/env bash
# Builds the container image of the runner and the demo service from the
# project's DEB (packaging/Containerfile), with podman.
# Usage: scripts/image.sh [--deb FILE] [--tag NAME] [BASE]
#   BASE        a Debian 12 image to start from, such as debian:bookworm-slim;
#               without it, a minimal bookworm made here with debootstrap and
#               podman import (kept as localhost/lumora-debian-base:bookworm),
#               for machines that reach no container registry
#   --deb FILE  the package to install; default build-package/lumora-test-pos_*.deb,
#               built by scripts/package.sh when there is none
#   --tag NAME  the image's name; default localhost/lumora-test-pos:VERSION
# DEBIAN_MIRROR, when set, is the mirror debootstrap reads instead of its default.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
    exit "${1:-64}"
}

deb=
tag=
base=
while [ $# -gt 0 ]; do
    case "$1" in
        --deb) [ $# -ge 2 ] || usage; deb=$2; shift 2 ;;
        --tag) [ $# -ge 2 ] || usage; tag=$2; shift 2 ;;
        -h | --help) usage 0 ;;
        -*) echo "image.sh: unknown option '$1'" >&2; usage ;;
        *) [ -z "$base" ] || usage; base=$1; shift ;;
    esac
done

bash scripts/install-deps.sh --image
export CONTAINERS_CONF=${CONTAINERS_CONF:-$PWD/scripts/containers.conf}

if [ -z "$deb" ]; then
    shopt -s nullglob
    found=(build-package/lumora-test-pos_*.deb)
    if [ ${#found[@]} -eq 0 ]; then
        bash scripts/package.sh
        found=(build-package/lumora-test-pos_*.deb)
    fi
    shopt -u nullglob
    deb=${found[0]}
fi
[ -f "$deb" ] || { echo "image.sh: no package at $deb" >&2; exit 2; }
version=$(dpkg-deb --field "$deb" Version)
tag=${tag:-localhost/lumora-test-pos:$version}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$base" ]; then
    base=localhost/lumora-debian-base:bookworm
    if ! podman image exists "$base"; then
        echo "image.sh: making $base with debootstrap"
        # minbase: apt, dpkg and the essential packages, nothing a server lacks.
        debootstrap --variant=minbase bookworm "$work/rootfs" ${DEBIAN_MIRROR:+"$DEBIAN_MIRROR"} \
            >"$work/debootstrap.log" 2>&1 || {
            tail -n 20 "$work/debootstrap.log" >&2
            echo "image.sh: debootstrap failed" >&2
            exit 2
        }
        rm -rf "$work"/rootfs/var/cache/apt/archives/*.deb "$work"/rootfs/var/lib/apt/lists/*
        tar --numeric-owner -C "$work/rootfs" -c . | podman import - "$base"
        rm -rf "$work/rootfs"
    fi
fi

# The package alone is the build context: the checkout's build trees stay out.
mkdir "$work/context"
cp "$deb" "$work/context/"
podman build --network host --build-arg BASE="$base" --tag "$tag" \
    --file packaging/Containerfile "$work/context"
podman run --rm --network none "$tag" lumora-pos-cli --version
echo "image.sh: built $tag from $(basename "$deb") on $base"
