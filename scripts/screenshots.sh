#!/usr/bin/env bash
# Renders both windows at launch and in a running frame into docs/images,
# the pictures the README shows. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build build --target screenshots
mkdir -p docs/images
build/desktop/watersim_screenshots docs/images
build/desktop/brownsim_screenshots docs/images
echo "Pictures written to docs/images."
