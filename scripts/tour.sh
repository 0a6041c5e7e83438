#!/bin/bash
# The kit's main job on the virtual card, as a tour of its families of programs: set-up and the
# console, LCD graphics with windows and meters, the BGI tour, a RAMdisk and its files, the flash
# BIOS, serial transfer and the terminal across a pty pair, and the keys and monitors. Each LCD
# program is recorded: tour-out/ holds a PNG and a GIF of each, and index.html shows them all.
#   scripts/tour.sh            the whole tour (a few minutes of your time on a terminal)
#   scripts/tour.sh --quick    the short one: set-up, console, a picture, lines, the flash
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quick=false
if [ "${1:-}" = --quick ]; then quick=true; shift; fi

# Only what the tour needs: the run list of packages and the programs it runs. A build/ that
# is not configured yet is configured without tests and benchmarks (scripts/test.sh turns them on).
# VORN_TOUR_BIN names a folder of built programs to use instead (the test suite's), and
# VORN_TOUR_DIR where the cards and tour-out/ go (default: the top of the tree).
programs=(vcard cardsetup vroute lcdview gfxdemo imgtocode pcxshow romlevel romburn)
$quick || programs+=(meterdemo adbars winplay blinkwin conselect bgitour chipdisk pullcard xferhost pullfile
                     tinyterm scanview scanprint admonitor)
if [ -n "${VORN_TOUR_BIN:-}" ]; then
  bin="$VORN_TOUR_BIN"
else
  "$root/scripts/deps.sh" run
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCHMARKS=OFF >/dev/null
  fi
  cmake --build "$root/build" -j"$(nproc)" --target "${programs[@]}"
  bin="$root/build/bin"
fi
export PATH="$bin:$PATH"
place="${VORN_TOUR_DIR:-$root}"
work="$(mktemp -d)"
trap 'jobs -p | xargs -r kill 2>/dev/null; rm -rf "$work"' EXIT

# On a terminal the LCD is live as each program runs, four times the card's speed; into a pipe
# the runs take virtual time only.
if [ -t 1 ] && [ -z "${VORN_PACE:-}" ]; then export VORN_PACE=4; fi

out="$place/tour-out"
rm -rf "$out"
mkdir -p "$out"
shown=()  # name|family|caption, one an LCD program recorded
family=""

section() {
  family="$1"; [ -n "${TOUR_TIMES:-}" ] && date +%s.%N >&2
  echo
  echo "=== $1"
}
# say TEXT: what the next step shows, in one line.
say() { [ -n "${TOUR_TIMES:-}" ] && date +"%s.%N $*" >&2; echo "--- $*"; }
# lcd NAME CAPTION CARD -- COMMAND...: runs an LCD program, recorded as tour-out/NAME.gif, with the
# picture it leaves as tour-out/NAME.png.
lcd() {
  local name="$1" caption="$2" card="$3"
  shift 4
  say "$caption"
  VORN_CARD="$card" VORN_CAPTURE="$out/$name.gif" VORN_CAPTURE_MAX="${capture_max:-20}" "$@" \
    && echo "exit 0" || echo "exit $?"
  cp "$card/lcd.png" "$out/$name.png"
  shown+=("$name|$family|$caption")
}

card="$place/tour-card"
rm -rf "$card"
vcard make "$card" --model QB10
export VORN_CARD="$card"

section "Set-up and the console"
say "cardsetup applies a set-up file to the QB10 and records it; a reset brings it into force"
VORN_DRIVE_C="$root/examples" cardsetup qb10.txt /q && echo "exit 0"
vcard reset "$card"
say "vroute 2 sends the console to the LCD; vroute 3's usage text then lands there"
vroute 2 && echo "exit 0"
vroute 3 || echo "exit $?"
pbmtext -builtin bdf "Vorn QB10" | pnmpad -white -width 128 -height 64 | pamcut -width 128 -height 64 \
    | tail -c 1024 > "$work/PIC.BIN"
VORN_DRIVE_C="$work" VORN_KEYS='{wait:1500}q' \
  lcd lcdview "lcdview: a picture made with netpbm, the upper half blinking, until a key" "$card" -- lcdview pic.bin

section "LCD graphics"
lcd gfxdemo "gfxdemo: fifty lines in toggle mode, four of them blinking" "$card" -- gfxdemo

say "imgtocode turns a PCX picture into a C constant on the PC"
qb20="$place/tour-qb20"
rm -rf "$qb20"
vcard make "$qb20" --model QB20
mkdir -p "$qb20/pics"
pbmtext -builtin fixed " VORN KIT " | ppmtopcx > "$qb20/pics/LOGO.PCX" 2>/dev/null
(cd "$qb20/pics" && imgtocode LOGO c && head -4 LOGO.h)
VORN_DRIVE_C="$qb20/pics" VORN_KEYS='{wait:1000}' \
  lcd pcxshow "pcxshow: the PCX picture on the QB20's 320 x 240 LCD" "$qb20" -- pcxshow LOGO.PCX 10 20 -s

if ! $quick; then
  keys='a{enter}{enter}{enter}{enter}{enter}{enter}'
  VORN_KEYS="$keys{wait:2500}x{wait:2500}x{wait:2500}x{wait:2500}x" \
    lcd meterdemo "meterdemo: text windows, then bar graphs and edge meters swinging" "$card" -- meterdemo
  winkeys='{wait:100}a{wait:100}b{wait:3000}c{wait:100}d{wait:1000}e{wait:100}hello{enter}{wait:100}y{enter}'
  VORN_KEYS="$winkeys{wait:300}f{wait:100}g" \
    lcd winplay "winplay: patterns, a picture scrolled through a window, circling figures, a query box" "$qb20" -- winplay
  vroute 2 > /dev/null
  VORN_KEYS='{wait:300}a{wait:300}b{wait:2000}c{wait:300}d{wait:800}e' \
    lcd blinkwin "blinkwin: the tour of the 128 x 64 LCD, pictures in one plane or the other" "$card" -- blinkwin
  VORN_KEYS='{wait:500}{alt-f3}{wait:500}{alt-f1}{wait:500}{alt-f5}' \
    lcd conselect "conselect: choosing where the console's keys come from, on the LCD" "$qb20" -- conselect

  section "The BGI tour"
  cp "$bin/VORNLCD.BGI" "$work/"
  cd "$work"
  VORN_KEYS="$(printf '{wait:1500}x%.0s' 1 2 3 4 5 6 7 8){wait:1500}{esc}" \
    lcd bgitour "bgitour: the graphics layer's tour on a QB20, a key every second and a half, then Esc" "$qb20" -- bgitour
  cd "$place"

  section "A RAMdisk and its files"
  vroute 1 > /dev/null
  say "chipdisk makes a unit of two chips and formats it for DOS; at the next reset DOS letters it D:"
  chipdisk /c0 /n2 /d0 /f > "$work/chipdisk.txt" && echo "exit 0" || echo "exit $?"
  tail -2 "$work/chipdisk.txt"
  vcard reset "$card" > /dev/null
  vcard show "$card" | grep "drive D:"
  say "a picture goes onto D: from the host, and lcdview on the card shows it from there"
  vcard cp "$card" "$work/PIC.BIN" 'D:\PIC.BIN' > /dev/null
  vcard ls "$card" 'D:\'
  VORN_KEYS='{wait:1500}q' \
    lcd ramdisk "lcdview D:\PIC.BIN: the same picture, read from the RAMdisk drive" "$card" -- lcdview 'D:\PIC.BIN'
  say "the unit's partition as a disk image: mtools adds a file, and it goes back onto the chips"
  vcard unit-out "$card" "$work/unit.img"
  offset=$(( $(od -An -t u4 -j 454 -N 4 "$work/unit.img") * 512 ))
  echo "Hello from the host" > "$work/HELLO.TXT"
  mcopy -i "$work/unit.img@@$offset" "$work/HELLO.TXT" ::HELLO.TXT
  mdir -i "$work/unit.img@@$offset" ::
  vcard unit-in "$card" "$work/unit.img"
  say "read back from the card's drive:"
  vcard cp "$card" 'D:\HELLO.TXT' "$work/back.txt" > /dev/null
  cat "$work/back.txt"
fi

section "The flash BIOS"
flash="$place/tour-flash"
rm -rf "$flash"
vcard make "$flash" --model QB10
mkdir -p "$flash/files"
say "romlevel names the BIOS; a new revision is burned with romburn, which restarts the card"
VORN_CARD="$flash" romlevel
vcard bios "$flash" "$flash/files/NEWBIOS.BIN" --upper bios.revision=2.1d
VORN_CARD="$flash" VORN_DRIVE_C="$flash/files" VORN_KEYS='y{enter}' romburn F000 0000 NEWBIOS.BIN R && echo "exit 0"
VORN_CARD="$flash" romlevel

if ! $quick; then
  section "Serial transfer and the terminal"
  card3t="$place/tour-3t50"
  rm -rf "$card3t"
  vcard make "$card3t" --model 3T50 > /dev/null
  mkdir -p "$work/served"
  echo "A report from the card" > "$work/served/REPORT.TXT"
  say "xferhost serves a folder from a 3T50 across a pty pair; pullfile fetches a file on the PC"
  (cd "$work" && socat pty,raw,echo=0,link=pc pty,raw,echo=0,link=cardline) &
  until [ -e "$work/pc" ] && [ -e "$work/cardline" ]; do sleep 0.1; done
  VORN_CARD="$card3t" VORN_DRIVE_C="$work/served" VORN_SCU="tty:$work/cardline" VORN_VIEW=off VORN_QUIET=1 \
    xferhost 115200 > "$work/xferhost.txt" 2>&1 &
  server=$!
  (cd "$work" && VORN_COM1="tty:$work/pc" pullfile REPORT.TXT report.txt 3F8 115200 Q) && echo "exit 0"
  wait "$server" || true
  cat "$work/report.txt"
  say "tinyterm on the PC talks to a peer that echoes what it types"
  (cd "$work" && socat pty,raw,echo=0,link=pc2 pty,raw,echo=0,link=dev2) &
  until [ -e "$work/pc2" ] && [ -e "$work/dev2" ]; do sleep 0.1; done
  socat "$work/dev2,raw,echo=0" EXEC:cat &
  sleep 0.2
  VORN_COM1="tty:$work/pc2" tinyterm COM1 115200 ver && echo "exit 0"

  section "Keys and the monitors"
  keycard="$place/tour-keys"
  rm -rf "$keycard"
  vcard make "$keycard" > /dev/null
  say "scanview names the PC keys it is given (F1, Alt-F1, Ctrl-C, Enter); five of one key end it"
  VORN_KEYS='{f1}{alt-f1}{ctrl-c}{enter}bbbbb' VORN_BUDGET=10 scanview | tail -12 || true
  say "scanprint reads the card's keypad: a key pressed, then one held"
  VORN_CARD="$keycard" VORN_KEYS='{wait:20}{pad:2,4:20}{wait:50}{pad:0,1:300}' VORN_BUDGET=10 scanprint || true
  say "admonitor shows the A/D readings of a new card: a few volts, a 5 V supply, 25 degrees"
  VORN_CARD="$card3t" VORN_KEYS='{wait:500}x' VORN_BUDGET=10 admonitor | head -6 || true
  say "adbars draws the readings as bars for five seconds; vcard input turns two knobs while it runs"
  adcard="$place/tour-adbars"
  rm -rf "$adcard"
  vcard make "$adcard" --model QB20 > /dev/null
  (VORN_PACE=1 VORN_KEYS='{wait:5000}x' VORN_CARD="$adcard" VORN_CAPTURE="$out/adbars.gif" adbars > /dev/null 2>&1 \
     || true) &
  runner=$!
  until [ -S "$adcard/live.sock" ]; do sleep 0.1; done
  sleep 1
  vcard input "$adcard" adc.0='ramp 0V 3.7V 2s' adc.5='0.2V'
  wait "$runner" || true
  cp "$adcard/lcd.png" "$out/adbars.png"
  shown+=("adbars|Keys and the monitors|adbars: the A/D inputs as bar graphs, C0 turned up and C5 down while it runs")
fi

# The pictures, each with its caption, in one page.
{
  echo '<!DOCTYPE html>'
  echo '<html><head><meta charset="utf-8"><title>The Vorn card kit: the tour</title>'
  echo '<style>body{font-family:sans-serif;margin:2em;background:#f4f4f0}figure{display:inline-block;margin:1em;width:44%;'
  echo 'vertical-align:top}img{width:48%;margin-right:1%;image-rendering:pixelated;border:1px solid #888}h2{clear:both}</style>'
  echo '</head><body><h1>The Vorn card kit: the tour</h1>'
  echo '<p>Each program as it ran on the virtual card: its last picture, and the run as an animation.</p>'
  last=""
  for entry in "${shown[@]}"; do
    IFS='|' read -r name fam caption <<< "$entry"
    [ -f "$out/$name.png" ] || continue
    if [ "$fam" != "$last" ]; then echo "<h2>$fam</h2>"; last="$fam"; fi
    echo "<figure id=\"$name\"><img src=\"$name.png\" alt=\"$name\"><img src=\"$name.gif\" alt=\"$name, animated\">"
    echo "<figcaption>$caption</figcaption></figure>"
  done
  echo '</body></html>'
} > "$out/index.html"
echo
echo "The tour's pictures: $out/index.html (open it in a browser); the cards are in tour-*/"
