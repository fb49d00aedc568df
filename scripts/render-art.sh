#!/usr/bin/env bash
# Renders the hand-drawn SVGs of packaging/ into the files the package installs: the icon at
# the hicolor sizes (PNG) and the background pictures of 背景图 (JPEG, which the picture
# window reads). Needs rsvg-convert (librsvg2-bin), g++ and qt6-base-dev. Run after changing
# an SVG and commit what it writes.
set -euo pipefail

PACKAGING="$(cd "$(dirname "${BASH_SOURCE[0]}")/../packaging" && pwd)"
ICONS="$PACKAGING/icons"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$ICONS/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$ICONS/gdzc.svg" \
        -o "$ICONS/hicolor/${size}x${size}/apps/gdzc.png"
done

# PNG to JPEG through Qt's own writer.
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
cat > "$TMP/tojpeg.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QImage image(QString::fromLocal8Bit(argv[1]));
    return image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "JPG", 90);
}
CPP
g++ -std=c++17 -fPIC "$TMP/tojpeg.cpp" -o "$TMP/tojpeg" $(pkg-config --cflags --libs Qt6Gui)
mkdir -p "$PACKAGING/背景图"
for svg in "$PACKAGING"/pictures/*.svg; do
    name="$(basename "$svg" .svg)"
    rsvg-convert "$svg" -o "$TMP/$name.png"
    QT_QPA_PLATFORM=offscreen "$TMP/tojpeg" "$TMP/$name.png" "$PACKAGING/背景图/$name.jpg"
done
