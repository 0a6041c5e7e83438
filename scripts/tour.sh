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
echo "== the card"
"$bin/vcard" show "$card"
echo "== what reached the LCD"
"$bin/vcard" transcript "$card"
echo
echo "LCD picture: $card/lcd.png"
