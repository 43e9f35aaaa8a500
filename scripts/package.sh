#!/usr/bin/env bash
# Builds the Debian package and the tarball into build-package/ and checks the
# desktop entry, the AppStream metadata and the Debian package.
# Usage: scripts/package.sh [--qt6]
#   --qt6   a package built on Qt 6 instead of Qt 5
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
major=5
case "${1:-}" in
    "") ;;
    --qt6) options=(--qt6) major=6 ;;
    *) echo "usage: scripts/package.sh [--qt6]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh --package "${options[@]}"
# Debian's own hardening flags; CMake reads them only on a first configure,
# hence the fresh build directory.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
rm -rf build-package
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DPOS_QT_MAJOR="$major" \
    -DPOS_BUILD_TESTS=OFF -DPOS_BUILD_BENCHMARKS=OFF
cmake --build build-package --parallel "$(nproc 2>/dev/null || echo 2)"
(cd build-package && cpack -G "DEB;TGZ")

desktop-file-validate packaging/*.desktop
appstreamcli validate --no-net packaging/*.metainfo.xml
deb=$(ls build-package/lumora-test-pos_*.deb)
# Warnings stay visible; only errors fail the build.
lintian --fail-on error "$deb"
echo "package.sh: built $deb and $(ls build-package/lumora-test-pos-*.tar.gz)"
