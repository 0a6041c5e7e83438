#!/bin/bash
# The kit's main job on the virtual card: make a card, route its console to
# the LCD, write to it, and leave a picture of the LCD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
bin="$root/build/bin"
card="${1:-$root/tour-card}"
rm -rf "$card"
"$bin/vcard" make "$card" --model QB10
export VORN_CARD="$card"

echo "== vroute 2: console output to the LCD"
"$bin/vroute" 2 && echo "exit 0"
echo "== vroute 3: its usage text now goes to the LCD"
"$bin/vroute" 3 || echo "exit $?"
echo "== lcdview: a picture made with netpbm, shown until a key"
tmp="$(mktemp -d)"
pbmtext -builtin bdf "Vorn QB10" | pnmpad -white -width 128 -height 64 | pamcut -width 128 -height 64 \
    | tail -c 1024 > "$tmp/PIC.BIN"
VORN_DRIVE_C="$tmp" VORN_KEYS=q "$bin/lcdview" pic.bin && echo "exit 0"
cp "$card/lcd.png" "$card/lcdview.png"
echo "== gfxdemo: fifty lines, four of them blinking"
"$bin/gfxdemo" && echo "exit 0"
rm -rf "$tmp"
echo "== the card"
"$bin/vcard" show "$card"
echo "== what reached the LCD"
"$bin/vcard" transcript "$card"
echo
echo "LCD pictures: $card/lcdview.png (lcdview), $card/lcd.png (after gfxdemo)"
