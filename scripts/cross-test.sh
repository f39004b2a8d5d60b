#!/usr/bin/env bash
# Cross-builds for arm64 with Debian's cross compiler and multiarch libraries
# (the preset arm64), runs the test programs built there under user-mode
# emulation (qemu-aarch64), and, once the programs build there, makes the
# arm64 package and checks it as the native one is checked. Prints how long
# it took.
#   bash scripts/cross-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# What is built for arm64: every target here must build there. Test programs
# among them run whole under the emulator on the offscreen platform (the
# window tests start, tick or pass, stop and close each program's window);
# the programs, once here, are packaged.
targets=(wholenumber)

bash scripts/install-deps.sh
started=$(date +%s)
jobs=$(nproc)
build=build-arm64
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== arm64: cross-built, run under qemu-aarch64"
if ! cmake --preset arm64 >"$logs/configure.log" 2>&1; then
  # The tree's own statement that its simulations cannot be built for a
  # target whose long double is not the x87 format: nothing can be tried yet.
  if grep -q "long double is not the x87 80-bit extended format" "$logs/configure.log"; then
    echo "arm64: not built: this tree's simulations need long double to be the x87 format"
    exit 0
  fi
  cat "$logs/configure.log"
  exit 1
fi
cmake --build --preset arm64 -j "$jobs" --target "${targets[@]}"

failed=()
ran=0
for target in "${targets[@]}"; do
  case "$target" in
    *_test) ;;
    *) continue ;;
  esac
  executable=$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$target" -perm -u+x -print -quit)
  [ -n "$executable" ] || { echo "no executable for $target in $build"; exit 1; }
  echo "-- $target"
  ran=$((ran + 1))
  if ! QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=300000 qemu-aarch64 "$executable" >"$logs/$target.log" 2>&1 \
       </dev/null; then
    failed+=("$target")
    grep -E '^(FAIL|   Loc|QFATAL)|FAILED|Totals|^\[  PASSED|tests ran' "$logs/$target.log" || tail -30 "$logs/$target.log"
  else
    grep -E 'Totals|^\[  PASSED|tests ran' "$logs/$target.log" || true
  fi
done

# The package, once both programs build for the target.
if [[ " ${targets[*]} " == *" watersim "* && " ${targets[*]} " == *" brownsim "* ]]; then
  cmake --build --preset arm64 -j "$jobs" --target watersim brownsim icons packagedocs
  bash desktop/package_test.sh "$build" arm64
fi

echo "arm64: done in $(($(date +%s) - started)) s"
[ "$ran" -eq 0 ] || echo "arm64: $((ran - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
