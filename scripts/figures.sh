#!/usr/bin/env bash
# Draws the teacher's guide's figures (docs/guide.md) from the programs' own
# headless runs: each run writes the CSV the measurements window would save,
# and gnuplot draws from those files. Writes into OUTDIR the figures (SVG),
# the CSVs they were drawn from (csv/) and values.txt, the numbers the guide
# quotes, one "name = value" a line.
#   bash scripts/figures.sh OUTDIR           the guide's figures (a few minutes)
#   bash scripts/figures.sh --tiny OUTDIR    the same steps on tiny runs, for the test
# The programs are taken from build/ (or WATERSIM=..., BROWNSIM=...); JOBS
# runs go at once (default: the processors' count). Exits 77 where the
# programs built here have no headless runs.
set -euo pipefail

tiny=0
if [ "${1:-}" = "--tiny" ]; then
  tiny=1
  shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--tiny] OUTDIR" >&2; exit 2; }
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
brownsim=${BROWNSIM:-$root/build/brownsim/brownsim}
watersim=${WATERSIM:-$root/build/watersim/watersim}
jobs=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen # the runs draw nothing; no display is needed

for program in "$brownsim" "$watersim"; do
  [ -x "$program" ] || { echo "figures.sh: $program is not built (cmake --build --preset default)" >&2; exit 1; }
  if ! "$program" --help 2>&1 | grep -q -- '--run'; then
    echo "figures.sh: $program has no headless runs (--run): nothing to draw" >&2
    exit 77
  fi
done
command -v gnuplot >/dev/null || { echo "figures.sh: gnuplot is not installed (scripts/install-deps.sh installs it)" >&2; exit 77; }

# The experiments: the guide states these seeds and sizes.
seeds=(1 2 3)
msd_passes=1000
d_passes=800
counts=(1000 2000 3000 4000 5000 6000 7000 8000 9000 10000)
radii=(1 2 3 4 5 6 8 10 12)
radius_count=2000
histogram_count=10000
histogram_passes=150
energy_ticks=1000
speed_ticks=300
early_ticks=20
if [ "$tiny" = 1 ]; then
  seeds=(1 2)
  msd_passes=20
  d_passes=20
  counts=(200 400)
  radii=(2 5)
  radius_count=300
  histogram_count=300
  histogram_passes=10
  energy_ticks=10
  speed_ticks=5
  early_ticks=2
fi

rm -rf "$out/csv"
mkdir -p "$out/csv"
csv=$out/csv

# Runs a command in the background, at most $jobs at once.
pending=()
spawn() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  "$@" &
  pending+=($!)
}
finish() {
  local pid
  for pid in "${pending[@]}"; do
    wait "$pid" || { echo "figures.sh: a run failed" >&2; exit 1; }
  done
  pending=()
}
brown() { # brown PASSES COUNT RADIUS SEED FILE
  "$brownsim" --run "$1" --count "$2" --radius "$3" --speed 5 --seed "$4" --csv "$5" 2>"$5.log" ||
    { echo "figures.sh: brownsim --run $1 --count $2 --radius $3 --seed $4 failed: $(cat "$5.log")" >&2; return 1; }
}
water() { # water TICKS COUNT FILE
  "$watersim" --run "$1" --count "$2" --start 1 --csv "$3" 2>"$3.log" ||
    { echo "figures.sh: watersim --run $1 --count $2 failed: $(cat "$3.log")" >&2; return 1; }
}

# --- the runs ---------------------------------------------------------------
for n in 200 1000 10000; do
  [ "$tiny" = 1 ] && [ "$n" != 200 ] && continue
  spawn brown "$msd_passes" "$n" 5 "${seeds[0]}" "$csv/msd-$n.csv"
done
for n in "${counts[@]}"; do
  for seed in "${seeds[@]}"; do spawn brown "$d_passes" "$n" 5 "$seed" "$csv/count-$n-$seed.csv"; done
done
for r in "${radii[@]}"; do
  for seed in "${seeds[@]}"; do spawn brown "$d_passes" "$radius_count" "$r" "$seed" "$csv/radius-$r-$seed.csv"; done
done
spawn brown "$histogram_passes" "$histogram_count" 5 "${seeds[0]}" "$csv/histogram.csv"
spawn water "$energy_ticks" 137 "$csv/energy-137.csv"
spawn water "$speed_ticks" 137 "$csv/speeds-137.csv"
spawn water "$speed_ticks" 1000 "$csv/speeds-1000.csv"
spawn water "$early_ticks" 1000 "$csv/early-1000.csv"
finish

# --- reading the CSVs -------------------------------------------------------
# section FILE K: the K-th table of a CSV (1 the series, then each after an
# empty line), its header line first, without the comment block.
section() {
  awk -v want="$2" '/^#/ { next } /^$/ { k++; next } k + 1 == want { print }' "$1"
}
# field FILE NAME: a value of the header block ("# name: value").
field() {
  awk -v name="$2" -F': ' '$1 == "# " name { print $2; exit }' "$1"
}
# The mean squared step, the ballistic line's ⟨v²⟩: its value at pass 1.
mean_square_step() {
  section "$1" 1 | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next } $c["pass"] == 1 { print $c["ballistic_px2"] }'
}

values=$out/values.txt
: >"$values"
value() { echo "$1 = $2" >>"$values"; }

# D over the seeds of each setting: mean, spread (standard deviation of the
# mean over the seeds that showed a diffusive range) and the kinetic estimate
# ⟨v²⟩ / (2ν) from each run's own collision rate ν.
summarise() { # summarise KEY FILES... -> "KEY D error estimate runs"
  local key=$1
  shift
  local f
  for f in "$@"; do
    echo "$(field "$f" diffusion_coefficient_px2_per_pass) $(field "$f" collision_rate_per_particle_per_pass) $(mean_square_step "$f")"
  done | awk -v key="$key" '
    $1 != "none" && $1 != "" { n++; d[n] = $1; s += $1; if ($2 > 0) { k += $3 / (2 * $2); kn++ } }
    END {
      if (n == 0) { print key, "nan", "nan", (kn ? k / kn : "nan"), 0; exit }
      m = s / n; v = 0
      for (i = 1; i <= n; i++) v += (d[i] - m) ^ 2
      e = n > 1 ? sqrt(v / (n - 1) / n) : 0
      printf "%s %.6g %.3g %.6g %d\n", key, m, e, (kn ? k / kn : "nan"), n
    }'
}
: >"$csv/d-count.dat"
for n in "${counts[@]}"; do
  files=()
  for seed in "${seeds[@]}"; do files+=("$csv/count-$n-$seed.csv"); done
  summarise "$n" "${files[@]}" >>"$csv/d-count.dat"
done
: >"$csv/d-radius.dat"
for r in "${radii[@]}"; do
  files=()
  for seed in "${seeds[@]}"; do files+=("$csv/radius-$r-$seed.csv"); done
  summarise "$r" "${files[@]}" >>"$csv/d-radius.dat"
done
while read -r n d e k runs; do value "D_count_$n" "$d ± $e px²/pass (kinetic estimate $k, $runs of ${#seeds[@]} seeds diffusive)"; done <"$csv/d-count.dat"
while read -r r d e k runs; do value "D_radius_$r" "$d ± $e px²/pass (kinetic estimate $k, $runs of ${#seeds[@]} seeds diffusive)"; done <"$csv/d-radius.dat"

for f in "$csv"/msd-*.csv; do
  n=$(field "$f" particles)
  value "msd_${n}_fit" "D = $(field "$f" diffusion_coefficient_px2_per_pass) ± $(field "$f" diffusion_uncertainty_px2_per_pass) over passes $(field "$f" diffusive_range_passes)"
  value "msd_${n}_mean_free_path_px" "$(field "$f" mean_free_path_px)"
  value "msd_${n}_collision_rate" "$(field "$f" collision_rate_per_particle_per_pass)"
  section "$f" 1 >"$csv/msd-$n.series.csv"
done

histogram_d=$(field "$csv/histogram.csv" diffusion_coefficient_px2_per_pass)
value "histogram_D" "$histogram_d over passes $(field "$csv/histogram.csv" diffusive_range_passes)"
section "$csv/histogram.csv" 2 >"$csv/histogram-x.csv"
section "$csv/histogram.csv" 3 >"$csv/histogram-y.csv"

section "$csv/energy-137.csv" 1 >"$csv/energy-137.series.csv"
for n in 137 1000; do
  section "$csv/speeds-$n.csv" 2 >"$csv/speeds-$n.hist.csv"
  value "speeds_${n}_mean_energy" "$(field "$csv/speeds-$n.csv" mean_kinetic_energy_px2_per_tick2) px²/tick² at tick $speed_ticks"
  value "speeds_${n}_at_rest" "$(field "$csv/speeds-$n.csv" particles_at_rest)"
done
section "$csv/early-1000.csv" 3 >"$csv/gr-1000.csv"
value "energy_137_first_last" "$(section "$csv/energy-137.csv" 1 | awk -F, 'NR == 2 { a = $2 } END { print a " → " $2 }') px²/tick²"

# --- the figures -----------------------------------------------------------
plot() { # plot NAME SCRIPT
  gnuplot -e "set terminal svg size 720,480 dynamic enhanced font 'DejaVu Sans,13'; set output '$out/$1.svg'" -e "$2" ||
    { echo "figures.sh: gnuplot could not draw $1" >&2; exit 1; }
}
common="set datafile separator ','; set datafile columnheaders; set datafile missing ''; set grid; set key top left;"

msd_plot="$common set logscale xy; set xlabel 't, проходы'; set ylabel '⟨Δr²⟩, px²'; set format y '10^{%L}'; plot"
sep=""
for f in "$csv"/msd-*.series.csv; do
  n=$(basename "$f" .series.csv); n=${n#msd-}
  msd_plot+="$sep '$f' using 'pass':'msd_px2' with lines lw 2 title 'N = $n'"
  sep=","
done
first=$(ls "$csv"/msd-*.series.csv | head -1)
msd_plot+=", '$first' using 'pass':'ballistic_px2' with lines dt 2 lc rgb '#c87800' title '⟨v²⟩t²'"
for f in "$csv"/msd-*.series.csv; do
  msd_plot+=", '$f' using 'pass':'diffusive_px2' with lines lw 3 lc rgb '#008c00' notitle"
done
plot msd "$msd_plot"

# D against a setting: the measured points where some run showed a diffusive
# range, the estimate where there were collisions (a tiny run may have neither).
has_numbers() { awk -v c="$2" '$c + 0 == $c && $c != "nan" { found = 1 } END { exit !found }' "$1"; }
d_plot() { # d_plot NAME DATA XLABEL TITLE
  local series=()
  has_numbers "$2" 2 && series+=("'$2' using 1:2:3 with yerrorbars pt 7 lw 2 title '$4'")
  has_numbers "$2" 4 && series+=("'$2' using 1:4 with linespoints dt 2 lw 2 title 'оценка ⟨v²⟩/(2ν)'")
  local joined
  joined=$(IFS=,; echo "${series[*]}")
  if [ -z "$joined" ]; then
    plot "$1" "set xlabel '$3'; set ylabel 'D, px²/проход'; set yrange [0:1];
      set label 'диффузионный участок не виден' at graph 0.5, 0.5 center; plot -1 notitle"
  else
    plot "$1" "set grid; set key top right; set xlabel '$3'; set ylabel 'D, px²/проход'; set logscale y; plot $joined"
  fi
}
d_plot d-count "$csv/d-count.dat" 'число частиц N' 'измерено (среднее по зёрнам)'
d_plot d-radius "$csv/d-radius.dat" 'радиус R, px' "измерено, N = $radius_count"

# The Gaussian of variance 2Dt in the histogram's bins: N w / √(4πDt) e^{−x²/4Dt}.
t=$histogram_passes
gauss="0"
if [ "$histogram_d" != "none" ] && [ -n "$histogram_d" ]; then
  gauss="$histogram_count * w / sqrt(4 * pi * $histogram_d * $t) * exp(-x**2 / (4 * $histogram_d * $t))"
fi
w=$(awk -F, 'NR == 2 { print $2 - $1 + 1; exit }' "$csv/histogram-x.csv")
plot histogram "$common set key top right; w = $w; set xlabel 'смещение к проходу $t, px'; set ylabel 'частиц в интервале';
  plot '$csv/histogram-x.csv' using ((column(1) + column(2)) / 2):3 with histeps lw 2 title 'x − x₀',
       '$csv/histogram-y.csv' using ((column(1) + column(2)) / 2):3 with histeps lw 2 title 'y − y₀',
       $gauss with lines lw 2 lc rgb '#008c00' title 'Гаусс, дисперсия 2Dt'"

# Every energy column the CSV has (kinetic, and what else the window records), against the tick.
energy_columns=$(head -1 "$csv/energy-137.series.csv" | tr ',' '\n' | grep -v '^tick$' | grep -v '^mean_' || true)
energy_plot="$common set logscale y; set format y '10^{%L}'; set xlabel 'тик'; set ylabel 'энергия, px²/тик²'; plot"
sep=""
for column in $energy_columns; do
  energy_plot+="$sep '$csv/energy-137.series.csv' using 'tick':(column('$column') > 0 ? column('$column') : NaN) with lines lw 2 title '${column//_/ }'"
  sep=","
done
plot energy "$energy_plot"

for n in 137 1000; do
  plot "speeds-$n" "$common set key top right; set logscale xy; set xlabel '|v|, px/тик'; set ylabel 'доля частиц в интервале';
    plot '$csv/speeds-$n.hist.csv' using (sqrt(column(1) * column(2))):(column(3) > 0 ? column(3) / $n. : NaN) with points pt 7 ps 1.2 title 'N = $n, тик $speed_ticks',
         '' using (sqrt(column(1) * column(2))):(column(4) > 0 ? column(4) : NaN) with lines lw 2 title 'Максвелл — Больцман (2D)'"
done
plot gr "$common set key top right; set xlabel 'r, px'; set ylabel 'g(r)'; set yrange [0:*];
  plot '$csv/gr-1000.csv' using ((column(1) + column(2)) / 2):4 with steps lw 2 title 'N = 1000, тик $early_ticks'"

for figure in msd d-count d-radius histogram energy speeds-137 speeds-1000 gr; do
  grep -q '</svg>' "$out/$figure.svg" || { echo "figures.sh: $figure.svg was not drawn whole" >&2; exit 1; }
done
echo "figures.sh: $(ls "$out"/*.svg | wc -l) figures and $(wc -l <"$values") values in $out"
