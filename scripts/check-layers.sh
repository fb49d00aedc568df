#!/usr/bin/env bash
# Checks that every folder of src/ includes only itself and the folders of lower layers, in
# the order GDZC_LAYERS of the root CMakeLists.txt names them (lowest first; folders quoted
# together stand side by side and include neither each other). Prints each include line that
# runs against the order and exits 1 when there is one.
# With --table it prints instead how many include lines each folder has into each other one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

includes() {
    # "file folder included-folder line" for every include of another src/ folder's header.
    grep -rHn --include='*.cpp' --include='*.h' -E '^\s*#\s*include\s*"[^"/]+/' src |
        sed -E 's|^src/([^/]+)/([^:]*):([0-9]+):\s*#\s*include\s*"([^"/]+)/.*$|src/\1/\2:\3 \1 \4|'
}

if [[ "${1:-}" == "--table" ]]; then
    includes | awk '$2 != $3 { n[$2 " -> " $3]++ } END { for (k in n) print k, n[k] }' |
        sort | column -t
    exit 0
fi

# The layers, read from the one line `set(GDZC_LAYERS ...)`.
layers="$(sed -nE 's/^set\(GDZC_LAYERS (.*)\)\s*$/\1/p' CMakeLists.txt)"
[[ -n "$layers" ]] || { echo "CMakeLists.txt: no set(GDZC_LAYERS ...) line" >&2; exit 1; }
declare -A rank
level=0
eval "set -- $layers"
for layer in "$@"; do
    for folder in $layer; do rank[$folder]=$level; done
    level=$((level + 1))
done

status=0
for dir in src/*/; do
    folder="$(basename "$dir")"
    if [[ -z "${rank[$folder]:-}" ]]; then
        echo "src/$folder: folder not in GDZC_LAYERS"
        status=1
    fi
done
while read -r where from to; do
    [[ "$from" == "$to" ]] && continue
    [[ -z "${rank[$to]:-}" || -z "${rank[$from]:-}" ]] && continue
    if (( rank[$to] >= rank[$from] )); then
        echo "$where: $from includes $to ($(sed -n "${where##*:}p" "${where%:*}" | tr -s ' '))"
        status=1
    fi
done < <(includes)
exit $status
