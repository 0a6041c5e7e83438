#!/bin/bash
# The whole test suite, from a fresh machine: packages (both lists), build, tests.
# Arguments go to ctest: scripts/test.sh -R docs_ runs the tests whose names match docs_
# (scripts/test.sh -R 'CardTool|HostNotes', -E NAME to leave some out, -N to list them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
