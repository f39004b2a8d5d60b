#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice, a normal
# build and one with AddressSanitizer and UndefinedBehaviorSanitizer, and
# fuzzes the box conversions and settings for a bounded time.
# FUZZ_SECONDS sets how long each fuzz target runs (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE x11
# The X server tests three times over, so that a rare failure shows.
ctest --test-dir build --output-on-failure -j "$jobs" -L x11 --repeat until-fail:3

echo "== sanitized build (address, undefined)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DPARTICLESIMS_SANITIZE=ON \
  -DPARTICLESIMS_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzzing (clang, libFuzzer, address, undefined)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPARTICLESIMS_FUZZ=ON -DBUILD_TESTING=OFF -DPARTICLESIMS_BENCHMARKS=OFF \
  -DPARTICLESIMS_FUZZ_SECONDS="${FUZZ_SECONDS:-60}" >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
