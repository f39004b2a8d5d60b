#!/usr/bin/env bash
# Runs the window, X server and Wayland test programs over and over under
# load, to show that they pass every time: each program COPIES at a time
# (default 4) for ROUNDS rounds (default 8), all pinned to two cores
# (STRESS_CPUS, default 0,1, so that several checkouts can be stressed at
# once). Prints the log of every failed run and, last, "N passed, N failed";
# exits 1 on any failure.
#   bash scripts/stress.sh                      every window, X server and Wayland test
#   bash scripts/stress.sh brownsim_x11_test    just the named test programs
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${ROUNDS:-8}
copies=${COPIES:-4}
cpus=${STRESS_CPUS:-0,1}
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(watersim_x11_test brownsim_x11_test startup_x11_test watersim_window_test
                                       brownsim_window_test drawingarea_test watersim_smoke_test
                                       brownsim_smoke_test wayland_test watersim_measurements_window_test
                                       brownsim_measurements_window_test brownsim_measurements_x11_test)

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build build --target watersim brownsim "${programs[@]}" >/dev/null

path_of() {
  case "$1" in
    watersim_*) echo "build/watersim/tests/$1" ;;
    brownsim_*) echo "build/brownsim/tests/$1" ;;
    startup_* | drawingarea_* | wayland_* | placement_* | plotwidget_* | imageexport_*) echo "build/common/$1" ;;
    *) echo "unknown test program: $1" >&2; exit 2 ;;
  esac
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0
for round in $(seq 1 "$rounds"); do
  for program in "${programs[@]}"; do
    executable=$(path_of "$program")
    pids=()
    for copy in $(seq 1 "$copies"); do
      log="$logs/$program-$round-$copy.log"
      # The window tests run offscreen; the X server and Wayland tests start their own server.
      QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=120000 taskset -c "$cpus" "$executable" >"$log" 2>&1 </dev/null &
      pids+=($!)
    done
    for k in "${!pids[@]}"; do
      log="$logs/$program-$round-$((k + 1)).log"
      if wait "${pids[$k]}"; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        echo "== $program, round $round, copy $((k + 1)) failed:"
        grep -E '^(FAIL|   Loc|QFATAL|XPASS)|Totals' "$log" || tail -20 "$log"
      fi
    done
  done
  echo "round $round of $rounds: $passed passed, $failed failed so far" >&2
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
