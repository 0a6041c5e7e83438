#!/bin/bash
# The animated captures the README shows, made by the kit itself: each
# program runs on a fresh card with VORN_CAPTURE, in virtual time, and its
# recording lands in docs/captures/NAME.gif. Add a line to CAPTURES for a
# new program: NAME MODEL PROGRAM [KEY SCRIPT] [CARD SETTING;...] (the key script
# one word, the card settings after it separated by ';', so that they may hold blanks).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != "--no-build" ]; then "$root/scripts/build.sh"; fi
bin="$root/build/bin"
out="$root/docs/captures"
mkdir -p "$out"

CAPTURES=(
    "lightdemo QB10 lightdemo"
    "gfxdemo   QB10 gfxdemo"
    "meterdemo 3T50 meterdemo {wait:1200}a{wait:700}{enter}{wait:700}{enter}{wait:700}{enter}{wait:500}{enter}{wait:500}{enter}{wait:500}{enter}{wait:1000}x{wait:1000}x{wait:1000}x{wait:1000}x"
    "adbars    3T50 adbars {wait:3000}q adc.0=ramp 0 65535 3s;adc.1=sine 2V 1.5V 1.5s;adc.2=ramp 3.7V 0.5V 3s;adc.3=2.5V;adc.4=sine 1.8V 1V 3s;adc.5=1V;adc.6=step 0.5V 1s 3V 2s 1.5V;adc.7=3.6V;temp=ramp 0.63V 0.57V 3s"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for line in "${CAPTURES[@]}"; do
    read -r name model program keys settings <<<"$line"
    card="$work/$name"
    sets=()
    IFS=';' read -ra each <<<"${settings:-}"
    for s in "${each[@]}"; do sets+=(--set "$s"); done
    "$bin/vcard" make "$card" --model "$model" "${sets[@]}" >/dev/null
    VORN_CARD="$card" VORN_PACE=virtual VORN_VIEW=off VORN_KEYS="${keys:-}" VORN_BUDGET=60 \
        VORN_CAPTURE="$out/$name.gif" "$bin/$program" </dev/null >/dev/null
    echo "$out/$name.gif: $(stat -c %s "$out/$name.gif") bytes"
done
