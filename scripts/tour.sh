#!/bin/bash
# The kit's main job on the virtual card: make a card, set it up from a set-up
# file, route its console to the LCD, write to it, and leave a picture of the LCD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Only what the tour needs: the run list of packages and the programs it runs. A build/ that
# is not configured yet is configured without tests and benchmarks (scripts/test.sh turns them on).
"$root/scripts/deps.sh" run
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$root/build" -j"$(nproc)" --target vcard cardsetup vroute lcdview gfxdemo imgtocode pcxshow romlevel romburn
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

# Pictures: a PCX file drawn with netpbm, turned into a C constant on the
# PC, and shown on the LCD of a QB20 card.
qb20="${2:-$root/tour-qb20}"
rm -rf "$qb20"
"$bin/vcard" make "$qb20" --model QB20
mkdir -p "$qb20/pics"
pbmtext -builtin fixed " VORN KIT " | ppmtopcx > "$qb20/pics/LOGO.PCX" 2>/dev/null
echo "== imgtocode LOGO c: the picture as a C constant"
(cd "$qb20/pics" && "$bin/imgtocode" LOGO c && head -6 LOGO.h)
echo "== pcxshow LOGO.PCX 10 20 -s on a QB20 card"
VORN_CARD="$qb20" VORN_DRIVE_C="$qb20/pics" "$bin/pcxshow" LOGO.PCX 10 20 -s && echo "exit 0"
echo
echo "QB20 LCD picture: $qb20/lcd.png"

# The flash BIOS: a new revision made with the card tool, burned with
# romburn (which restarts the card), and read back with romlevel.
flash="${3:-$root/tour-flash}"
rm -rf "$flash"
"$bin/vcard" make "$flash" --model QB10
mkdir -p "$flash/files"
export VORN_CARD="$flash" VORN_DRIVE_C="$flash/files"
echo "== romlevel"
"$bin/romlevel"
"$bin/vcard" bios "$flash" "$flash/files/NEWBIOS.BIN" --upper bios.revision=2.1d
echo "== romburn F000 0000 NEWBIOS.BIN R, answered y"
VORN_KEYS='y{enter}' "$bin/romburn" F000 0000 NEWBIOS.BIN R && echo "exit 0"
echo "== romlevel after the restart"
"$bin/romlevel"
