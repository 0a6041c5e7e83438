#!/bin/bash
# The kit's main job on the virtual card: make a card, set it up from a set-up
# file, route its console to the LCD, write to it, and leave a picture of the LCD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
bin="$root/build/bin"
card="${1:-$root/tour-card}"
rm -rf "$card"
"$bin/vcard" make "$card" --model QB10
export VORN_CARD="$card"

echo "== cardsetup: apply a set-up file to the QB10 and record it"
VORN_DRIVE_C="$root/examples" "$bin/cardsetup" qb10.txt /q && echo "exit 0"
echo "== vcard reset: the recorded set-up comes into force"
"$bin/vcard" reset "$card"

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
