''' + meter + '''EOF
cmake -S . -B build -DCMAKE_PREFIX_PATH="$HOME/vorn-kit" > /dev/null
cmake --build build > /dev/null
vcard make card --model QB20 --set adc=32768
VORN_QUIET=1 VORN_CARD=card VORN_KEYS='{wait:500}x' build/meter
```

```text output
made a QB20 card at card
channel 0 last read 2500 mV
```

`GfxDone` puts the console route back as the program found it (the video display of a new
card, which is the terminal), so the last line reaches the terminal, not the LCD.

### A serial line

The QB20's V40 serial unit, through `serial/serial_port.h` (`LIBS serial`): the program sends a
word a byte at a time and shows in a window what comes back. With `VORN_SCU=loopback` a plug
joins the unit's transmit to its receive line (docs/scu.md); without it nothing answers, and the
program ends with exit code 1:

```sh runnable timeout=180
cmake --install "${KIT_BUILD:-build}" --prefix ~/vorn-kit > /dev/null
export PATH=~/vorn-kit/bin:$PATH
mkdir line && cd line
cat > CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.22)
project(line CXX)
find_package(VornKit 1.0 REQUIRED)
vorn_add_program(line SIDE card MODEL QB20 SOURCES line.cpp LIBS lcdgfx serial)
