#!/bin/bash
# The animated captures the README shows, made by the kit itself: each
# program runs on a fresh card with VORN_CAPTURE, in virtual time, and its
# recording lands in docs/captures/NAME.gif. Add a line to CAPTURES for a
# new program: NAME MODEL PROGRAM [KEY SCRIPT] [CARD SETTING...].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != "--no-build" ]; then "$root/scripts/build.sh"; fi
bin="$root/build/bin"
out="$root/docs/captures"
mkdir -p "$out"

CAPTURES=(
    "lightdemo QB10 lightdemo"
    "gfxdemo   QB10 gfxdemo"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for line in "${CAPTURES[@]}"; do
    read -r name model program keys settings <<<"$line"
    card="$work/$name"
    sets=()
    for s in ${settings:-}; do sets+=(--set "$s"); done
    "$bin/vcard" make "$card" --model "$model" "${sets[@]}" >/dev/null
    VORN_CARD="$card" VORN_PACE=virtual VORN_VIEW=off VORN_KEYS="${keys:-}" VORN_BUDGET=60 \
        VORN_CAPTURE="$out/$name.gif" "$bin/$program" </dev/null >/dev/null
    echo "$out/$name.gif: $(stat -c %s "$out/$name.gif") bytes"
done
