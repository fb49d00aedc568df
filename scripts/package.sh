#!/usr/bin/env bash
# Builds the Debian package gdzc_<version>_<arch>.deb from the CMake install rules (CPack's DEB
# generator; dpkg-shlibdeps computes the library dependencies). Usage: scripts/package.sh [OUTDIR]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${GDZC_BUILD_DIR:-$ROOT/build}"
OUT="${1:-$BUILD/package}"

"$ROOT/scripts/setup.sh"

rm -f "$OUT"/gdzc_*.deb
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >/dev/null
ls "$OUT"/gdzc_*.deb
