#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${GDZC_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake g++ make pkg-config qt6-base-dev libsqlcipher-dev libsodium-dev
          fonts-noto-cjk libgl-dev libssl-dev
          qt6-translations-l10n
          poppler-utils libxlsxwriter-dev unzip
          libzip-dev)
# QR codes on the asset labels.
PACKAGES+=(libqrencode-dev)
# dpkg-shlibdeps, for scripts/package.sh and the package test.
PACKAGES+=(dpkg-dev)
# The register on a PostgreSQL server; the tests start a throwaway server of their own.
PACKAGES+=(libpq-dev postgresql)
# Printing through a real print system in the tests, and reading labels back.
PACKAGES+=(cups printer-driver-cups-pdf zbar-tools)
# The print font copy without radical code points is made at build time.
PACKAGES+=(fonttools)
# Debian's package checker and the AppStream validator, for the package test.
PACKAGES+=(lintian appstream)
# The interface benchmarks run under a real X server with a window manager.
PACKAGES+=(xvfb openbox xdotool)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages. Run as root:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
