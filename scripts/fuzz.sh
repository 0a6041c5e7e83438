#!/bin/bash
# Runs one fuzz target under libFuzzer: scripts/fuzz.sh NAME [SECONDS] [MAX_LEN]
# (the targets are the kit_fuzz() lines of fuzz/CMakeLists.txt). MAX_LEN is the
# longest input tried: 4096 unless told, 256 KB for the set-up reader, whose
# runs that grow without end are what long inputs are for.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; secs="${2:-60}"
case "$name" in setup) default_len=262144 ;; *) default_len=4096 ;; esac
max_len="${3:-$default_len}"
"$root/scripts/deps.sh"
command -v clang++ >/dev/null || { echo "fuzzing needs clang (apt-get install clang)"; exit 1; }
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-fuzz" --target "${name}_libfuzzer"
mkdir -p "$root/build-fuzz/corpus-$name"
"$root/build-fuzz/fuzz/${name}_libfuzzer" -max_total_time="$secs" -max_len="$max_len" "$root/build-fuzz/corpus-$name" "$root/fuzz/corpus/$name"
