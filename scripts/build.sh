#!/bin/bash
# Installs what is missing, configures and builds the kit into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# CI builds with warnings as errors.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR="$werror" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
