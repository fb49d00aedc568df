#!/usr/bin/env bash
# Sets up, builds, lays out the program folder dist/ and starts the program.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"

BUILD="${GDZC_BUILD_DIR:-$ROOT/build}"
DIST="${GDZC_DIST_DIR:-$ROOT/dist}"
mkdir -p "$DIST/data" "$DIST/backup" "$DIST/背景图"
# The program finds its folder from its own path, so it is copied, not linked.
install -m 755 "$BUILD/gdzc" "$DIST/gdzc.new" && mv -f "$DIST/gdzc.new" "$DIST/gdzc"

# The background pictures that come with the program; pictures already there are kept.
for picture in "$ROOT/resources/背景图/"*; do
    [[ -e "$DIST/背景图/$(basename "$picture")" ]] || install -m 644 "$picture" "$DIST/背景图/"
done

# A new database only when there is none; an existing one is never touched.
if [[ ! -e "$DIST/data/assets.qvd" ]]; then
    "$DIST/gdzc" --create-database
fi

exec "$DIST/gdzc" "$@"
