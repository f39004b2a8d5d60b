#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice, a normal
# build and one with AddressSanitizer and UndefinedBehaviorSanitizer, builds
# for arm64 and runs its tests under emulation, fuzzes the box conversions and
# settings for a bounded time, and builds the programs as a packager would,
# without any test framework. The builds are the presets of CMakePresets.json.
# FUZZ_SECONDS sets how long each fuzz target runs (default 60). Each build
# fails on a compiler warning (PARTICLESIMS_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== normal build"
cmake --preset default -DPARTICLESIMS_WERROR=ON >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
# The X server tests three times over, so that a rare failure shows.
ctest --preset x11 -j "$jobs"

echo "== sanitized build (address, undefined)"
cmake --preset sanitize -DPARTICLESIMS_WERROR=ON >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# Cross-built for arm64, its tests run under emulation (prints its own heading);
# configured here first, so that its build too fails on a warning.
cmake --preset arm64 -DPARTICLESIMS_WERROR=ON >/dev/null
bash scripts/cross-test.sh

echo "== fuzzing (clang, libFuzzer, address, undefined)"
cmake --preset fuzz -DPARTICLESIMS_FUZZ_SECONDS="${FUZZ_SECONDS:-60}" -DPARTICLESIMS_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

echo "== packaging build (no GoogleTest, Qt Test, xcb or Google Benchmark)"
cmake --preset packaging -DPARTICLESIMS_WERROR=ON >/dev/null
cmake --build --preset packaging -j "$jobs"
