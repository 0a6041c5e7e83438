#!/bin/bash
# Runs one fuzz target under libFuzzer: scripts/fuzz.sh NAME [SECONDS]
# (the targets are the kit_fuzz() lines of fuzz/CMakeLists.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; secs="${2:-60}"
"$root/scripts/deps.sh"
command -v clang++ >/dev/null || { echo "fuzzing needs clang (apt-get install clang)"; exit 1; }
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-fuzz" --target "${name}_libfuzzer"
mkdir -p "$root/build-fuzz/corpus-$name"
"$root/build-fuzz/fuzz/${name}_libfuzzer" -max_total_time="$secs" "$root/build-fuzz/corpus-$name" "$root/fuzz/corpus/$name"
