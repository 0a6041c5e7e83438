#!/bin/bash
# How long a program of one's own takes: a new project from `vcard new-program`, configured,
# built and run once on a virtual card against an installed kit, on two cores (the goal: under
# 20 s); beside it, the kit's own example lcdhello rebuilt in the kit's tree on the same cores.
#   bench/devkit_template.sh [--smoke] [BUILD] [RUNS]
# BUILD is the kit's build folder (default build/), RUNS the number of runs (default 3).
# --smoke: one run of the template alone, and no verdict on the time (the suite runs it so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
smoke=0
if [ "${1:-}" = --smoke ]; then smoke=1; shift; fi
build="$(cd "${1:-$root/build}" && pwd)"
runs=${2:-3}
[ "$smoke" = 1 ] && runs=1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Two cores, where taskset can hold the run to them.
two=()
if command -v taskset >/dev/null && taskset -c 0,1 true 2>/dev/null; then two=(taskset -c 0,1); fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake --install "$build" --prefix "$work/kit" >/dev/null
vcard="$work/kit/bin/vcard"
now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
worst=0
for ((i = 1; i <= runs; i++)); do
    rm -rf "$work/tmpl" "$work/tmpl-build" "$work/card"
    "$vcard" new-program "$work/tmpl" >/dev/null
    t0=$(now)
    "${two[@]}" cmake -S "$work/tmpl" -B "$work/tmpl-build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$work/kit" >/dev/null
    "${two[@]}" cmake --build "$work/tmpl-build" -j2 >/dev/null
    "$vcard" make "$work/card" --model QB20 >/dev/null
    VORN_CARD="$work/card" VORN_KEYS='{wait:200}a{wait:200}b' VORN_PACE=virtual VORN_QUIET=1 "${two[@]}" "$work/tmpl-build/tmpl"
    t1=$(now)
    tmpl=$(minus "$t1" "$t0")
    if [ "$smoke" = 1 ]; then
        # The suite's run leaves the kit's build alone: its tests use lcdhello meanwhile.
        printf 'run %d: template on the installed kit %6.2f s (configure, build, run)\n' "$i" "$tmpl"
        continue
    fi
    touch "$root/examples/lcdhello/lcdhello.cpp"
    "${two[@]}" cmake --build "$build" --target lcdhello -j2 >/dev/null
    t2=$(now)
    kit=$(minus "$t2" "$t1")
    printf 'run %d: template on the installed kit %6.2f s (configure, build, run); lcdhello in the kit %6.2f s\n' "$i" "$tmpl" "$kit"
    if less "$worst" "$tmpl"; then worst=$tmpl; fi
done
if [ "$smoke" = 1 ]; then exit 0; fi
if less "$worst" 20; then
    printf 'goal met: the slowest run took %.2f s of 20 s\n' "$worst"
else
    printf 'goal missed: the slowest run took %.2f s, more than 20 s\n' "$worst"
    exit 1
fi
