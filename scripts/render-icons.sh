#!/usr/bin/env bash
# Renders the hand-drawn icon packaging/icons/gdzc.svg into the PNG sizes the package installs
# (needs rsvg-convert from librsvg2-bin). Run after changing the SVG and commit the PNGs.
set -euo pipefail

ICONS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../packaging/icons" && pwd)"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$ICONS/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$ICONS/gdzc.svg" \
        -o "$ICONS/hicolor/${size}x${size}/apps/gdzc.png"
done
