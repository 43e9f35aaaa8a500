#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Usage: scripts/install-deps.sh [--qt6] [--run] [--bench] [--screenshot] [--package] [--fuzz]
#                               [--image]
#   --qt6         Qt 6 instead of Qt 5 (./test.sh --qt6, scripts/package.sh --qt6); the
#                 other options then bring the Qt 6 form of their Qt packages
#   --run         also what ./run.sh needs (a CJK font: every visible text is Chinese);
#                 Qt's own translations for its dialogs come with the base list
#   --bench       also what bench/run.sh needs (Google Benchmark; Xvfb, xdpyinfo and the font
#                 for the start-up row on the X platform; packetsender, the peer the runner
#                 is measured against; valgrind, for callgrind profiles of a start)
#   --screenshot  also what docs/screenshot.sh needs (Xvfb, xwininfo, ImageMagick, the font)
#   --package     also what scripts/package.sh needs (dpkg-shlibdeps, the validators, lintian)
#   --fuzz        also what scripts/fuzz.sh needs (clang and its libFuzzer and sanitizer runtimes)
#   --image       also what scripts/image.sh and scripts/k8s-local.sh need (podman with runc
#                 and catatonit, the pause process of "podman kube play"'s pods;
#                 debootstrap for a base image)
set -euo pipefail

# clang-format-14: test.sh checks the layout of the changed C++ files.
# qttranslations5-l10n (qt6-translations-l10n): the tests check Qt's dialogs
# translated and the engine's texts kept English beside them.
# qt6-5compat-dev: the highlighter test's reference keeps its QRegExp rules.
# python3-kubernetes (with PyYAML): the Kubernetes manifests are checked
# against the API's models offline.
qt=(qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite qttranslations5-l10n)
for arg in "$@"; do
    if [ "$arg" = --qt6 ]; then
        qt=(qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n qt6-5compat-dev)
    fi
done
packages=(cmake g++ make clang-format-14 python3-yaml python3-kubernetes "${qt[@]}")
for arg in "$@"; do
    case "$arg" in
        --qt6) ;;
        --run) packages+=(fonts-noto-cjk) ;;
        --bench) packages+=(libbenchmark-dev xvfb x11-utils fonts-noto-cjk packetsender valgrind) ;;
        --screenshot) packages+=(fonts-noto-cjk xvfb x11-utils imagemagick) ;;
        --package) packages+=(dpkg-dev desktop-file-utils appstream lintian) ;;
        --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
        --image) packages+=(podman runc catatonit debootstrap) ;;
        *) echo "install-deps.sh: unknown option '$arg'" >&2; exit 2 ;;
    esac
done

if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps.sh: this system has no apt; install these by hand: ${packages[*]}" >&2
    exit 1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "install-deps.sh: run as root or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
