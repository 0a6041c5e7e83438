#!/bin/bash
# Installs the Debian packages of scripts/packages.txt that are missing.
#   deps.sh [run] [test]   the lists to install (default: both)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lists=("$@")
((${#lists[@]})) || lists=(run test)
for l in "${lists[@]}"; do
  [[ "$l" == run || "$l" == test ]] || { echo "deps.sh: the lists are run and test, not $l" >&2; exit 2; }
done
wanted() { local l; for l in "${lists[@]}"; do [[ "$l" == "$1" ]] && return 0; done; return 1; }
missing=()
list=""
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if [[ "$pkg" =~ ^\[(.*)\]$ ]]; then list="${BASH_REMATCH[1]}"; continue; fi
  wanted "${list:-run}" || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/packages.txt"
if ((${#missing[@]})); then
  echo "installing with apt-get (the first run takes a few minutes): ${missing[*]}"
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
