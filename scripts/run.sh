#!/usr/bin/env bash
# Sets up what is missing, builds, and starts one program: watersim or brownsim.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
case "$program" in
  watersim|brownsim) ;;
  *) echo "usage: $0 watersim|brownsim" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build build --target "$program"
exec "build/$program/$program"
