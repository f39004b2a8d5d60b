#!/usr/bin/env bash
# Cross-builds for arm64 with Debian's cross compiler and multiarch libraries
# (the preset arm64), runs the test programs built there under user-mode
# emulation (qemu-aarch64), and makes the arm64 package and checks it as the
# native one is checked. Prints how long it took. CI runs a lean set,
# leaving out the longest runs (see arguments below); CROSS_TEST_FULL=1 runs
# every test whole.
#   bash scripts/cross-test.sh
#   CROSS_TEST_FULL=1 bash scripts/cross-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# What is built for arm64: every target here must build there. Test programs
# among them run whole under the emulator on the offscreen platform (the
# smoke tests run each program, main() and all: start, a few ticks or passes,
# stop, close, exit code 0); the programs are packaged.
targets=(wholenumber_test watersim_core_test brownsim_core_test drawingarea_test
         watersim_smoke_test brownsim_smoke_test watersim_window_test
         brownsim_window_test watersim brownsim)
# GoogleTest filters leaving out the runs too long for the emulator, where
# the literal step goes through the software extended type: watersim's
# 1000-particle 300-step anchor and the portable path compared with the
# literal step after each of 300 steps at 1000 particles, and after each of
# 30 steps on the field settled 250 steps (minutes each).
# The whole-run hashes (Trajectories.*: 2, 7 and 137 particles over 300
# steps, 1000 over 2, through every path this processor runs) stay in.
declare -A arguments=(
  [watersim_core_test]='--gtest_filter=-*Anchors*1000Particles300Steps:Fast/Paths.GiveTheLiteralStepsBitsAtEveryStep/Portable:Paths.SettledFieldGivesTheLiteralBitsAtEveryStep'
)
# How long a test program may take before it counts as hung, in seconds.
patience=1800
if [ "${CROSS_TEST_FULL:-0}" = 1 ]; then
  arguments=()
  patience=3600
fi

bash scripts/install-deps.sh
started=$(date +%s)
jobs=$(nproc)
build=build-arm64
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== arm64: cross-built, run under qemu-aarch64"
if ! cmake --preset arm64 >"$logs/configure.log" 2>&1; then
  cat "$logs/configure.log"
  exit 1
fi
cmake --build --preset arm64 -j "$jobs" --target "${targets[@]}"

# The test programs, all at once: each is one process under the emulator, so
# the slowest sets the time. One that hangs fails after `patience` seconds.
tests=()
for target in "${targets[@]}"; do
  if [[ "$target" == *_test ]]; then
    tests+=("$target")
  fi
done
pids=()
for target in "${tests[@]}"; do
  executable=$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$target" -perm -u+x -print -quit)
  [ -n "$executable" ] || { echo "no executable for $target in $build"; exit 1; }
  QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=600000 timeout --kill-after=30 "$patience" \
    qemu-aarch64 "$executable" ${arguments[$target]:-} >"$logs/$target.log" 2>&1 </dev/null &
  pids+=($!)
done
failed=()
for k in "${!tests[@]}"; do
  target=${tests[$k]}
  if wait "${pids[$k]}"; then
    summary=$(grep -E 'Totals|^\[  PASSED' "$logs/$target.log" | tail -1 || true)
    echo "-- $target: ${summary:-passed}"
  else
    failed+=("$target")
    echo "-- $target failed:"
    grep -E '^(FAIL|   Loc|QFATAL)|^\[  FAILED|Totals' "$logs/$target.log" || tail -30 "$logs/$target.log"
  fi
done

# The package, checked as the native one is (lintian: no error, no warning).
cmake --build --preset arm64 -j "$jobs" --target watersim brownsim icons packagedocs
bash desktop/package_test.sh "$build" arm64

echo "arm64: done in $(($(date +%s) - started)) s"
[ ${#tests[@]} -eq 0 ] || echo "arm64: $((${#tests[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
