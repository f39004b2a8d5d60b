#!/usr/bin/env bash
# Draws the teacher's guide's figures (docs/guide.md) from the programs' own
# headless runs: each run writes the CSV the measurements window would save,
# and gnuplot draws from those files. Writes into OUTDIR the figures (SVG),
# the CSVs they were drawn from (csv/) and values.txt, the numbers the guide
# quotes, one "name = value" a line.
#   bash scripts/figures.sh OUTDIR           the guide's figures (seconds, JOBS=6)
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
speed_early_ticks=15 # 1000 particles, before the field's heating runs away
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
  speed_early_ticks=3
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
spawn water "$energy_ticks" 1000 "$csv/energy-1000.csv"
spawn water "$speed_ticks" 137 "$csv/speeds-137.csv"
spawn water "$speed_ticks" 1000 "$csv/speeds-1000.csv"
spawn water "$speed_early_ticks" 1000 "$csv/speeds-1000-early.csv"
spawn water 1 1000 "$csv/start-1000.csv"
spawn water "$early_ticks" 1000 "$csv/early-1000.csv"
finish

# --- reading the CSVs -------------------------------------------------------
# What the CSVs did not have is noted here (the readers run in command
# substitutions, where an exit would not end the script) and ends it below.
misread=$out/misread.txt
: >"$misread"
missing() { echo "figures.sh: $1" | tee -a "$misread" >&2; }
# section FILE K: the K-th table of a CSV (1 the series, then each after an
# empty line), its header line first, without the comment block.
section() {
  awk -v want="$2" '/^#/ { next } /^$/ { k++; next } k + 1 == want { print; n++ } END { exit n < 2 }' "$1" ||
    missing "$1 has no table $2 with rows"
}
# field FILE NAME: a value of the header block ("# name: value").
field() {
  awk -v name="$2" -F': ' '$1 == "# " name { print $2; found = 1; exit } END { exit !found }' "$1" ||
    missing "$1 has no '$2' in its header"
}
# The mean squared step, the ballistic line's ⟨v²⟩: its value at pass 1.
mean_square_step() {
  section "$1" 1 | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
    $c["pass"] == 1 && $c["ballistic_px2"] > 0 { print $c["ballistic_px2"]; found = 1 } END { exit !found }' ||
    missing "$1 has no ballistic_px2 at pass 1"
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
    $2 > 0 { k += $3 / (2 * $2); kn++ }
    $1 != "none" && $1 != "" { n++; d[n] = $1; s += $1 }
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

msd_counts=()
for n in 200 1000 10000; do
  f=$csv/msd-$n.csv
  [ -f "$f" ] || continue
  msd_counts+=("$n")
  value "msd_${n}_fit" "D = $(field "$f" diffusion_coefficient_px2_per_pass) ± $(field "$f" diffusion_uncertainty_px2_per_pass) over passes $(field "$f" diffusive_range_passes)"
  value "msd_${n}_intercept_px2" "$(field "$f" diffusion_intercept_px2)"
  value "msd_${n}_mean_free_path_px" "$(field "$f" mean_free_path_px)"
  value "msd_${n}_collision_rate" "$(field "$f" collision_rate_per_particle_per_pass)"
  # Every row up to pass 20, then about 60 rows a decade: the curves look
  # the same on logarithmic axes and the figure stays small.
  section "$f" 1 | awk -F, 'NR == 1 || $1 <= 20 || int(60 * log($1) / log(10)) != last { print } NR > 1 { last = int(60 * log($1) / log(10)) }' >"$csv/msd-$n.series.csv"
done
# ⟨v²⟩, the mean squared step (the same at every count: speed 5), and the
# random walk's D = ⟨v²⟩/4 of a particle given a fresh random step every pass.
mean_square=$(mean_square_step "$csv/msd-${msd_counts[0]}.csv")
random_walk_d=$(awk -v v="$mean_square" 'BEGIN { printf "%.3g", v / 4 }')
value "mean_square_step_px2" "$mean_square"
value "random_walk_D" "$random_walk_d px²/pass"

histogram_d=$(field "$csv/histogram.csv" diffusion_coefficient_px2_per_pass)
value "histogram_D" "$histogram_d over passes $(field "$csv/histogram.csv" diffusive_range_passes)"
section "$csv/histogram.csv" 2 >"$csv/histogram-x.csv"
section "$csv/histogram.csv" 3 >"$csv/histogram-y.csv"

for n in 137 1000; do
  section "$csv/energy-$n.csv" 1 >"$csv/energy-$n.series.csv"
  # The mean kinetic energy per particle at a few ticks, as "tick: value".
  value "energy_${n}_mean_by_tick" "$(awk -F, -v last="$energy_ticks" '
    NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
    $1 == 1 || $1 == 5 || $1 == 10 || $1 == 20 || $1 == 50 || $1 == 100 || $1 == 300 || $1 == last {
      printf "%s%s: %.3g", sep, $1, $c["mean_kinetic_energy_px2_per_tick2"]; sep = ", " }' "$csv/energy-$n.series.csv") px²/tick²"
  # The budget at a few ticks, as "tick: kinetic + potential = total".
  value "energy_${n}_budget_by_tick" "$(awk -F, -v last="$energy_ticks" '
    NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
    $1 == 0 || $1 == 10 || $1 == 100 || $1 == 500 || $1 == last {
      printf "%s%s: %.4g + %.4g = %.4g", sep, $1, $c["kinetic_energy_px2_per_tick2"],
        $c["potential_energy_px2_per_tick2"], $c["total_energy_px2_per_tick2"]; sep = ", " }' "$csv/energy-$n.series.csv") px²/tick²"
done
# speeds FILE NAME: the histogram for the figure and its values.
speeds() {
  section "$csv/$1.csv" 2 >"$csv/$1.hist.csv"
  value "$2_mean_energy" "$(field "$csv/$1.csv" mean_kinetic_energy_px2_per_tick2) px²/tick² at tick $(field "$csv/$1.csv" tick)"
  value "$2_at_rest" "$(field "$csv/$1.csv" particles_at_rest)"
  # The speed below which half the particles are, and the fastest bin's top.
  value "$2_median_fastest" "$(awk -F, 'NR > 1 { low[NR] = $1; high[NR] = $2; k[NR] = $3; n += $3; if ($3 > 0) top = $2 }
    END { for (i = 2; i <= NR; i++) { s += k[i]; if (2 * s >= n) { m = high[i]; break } }
          printf "half below %.3g, fastest below %.3g px/tick", m, top }' "$csv/$1.hist.csv")"
}
speeds speeds-137 speeds_137
speeds speeds-1000 speeds_1000
speeds speeds-1000-early speeds_1000_early
section "$csv/start-1000.csv" 3 >"$csv/gr-start-1000.csv"
section "$csv/early-1000.csv" 3 >"$csv/gr-1000.csv"
# g(r) averaged over 10 px rings: at the start and at tick $early_ticks.
for g in gr-start-1000 gr-1000; do
  value "${g//-/_}_by_10px" "$(awk -F, 'NR > 1 && $1 < 60 { k = int($1 / 10); s[k] += $4; c[k]++ } NR > 1 && $1 >= 100 && $1 < 250 { fs += $4; fc++ }
    END { for (k = 0; k < 6; k++) printf "%d-%d px: %.2f, ", 10 * k, 10 * k + 10, s[k] / c[k]; printf "100-250 px: %.2f", fs / fc }' "$csv/$g.csv")"
done

# --- the figures -----------------------------------------------------------
plot() { # plot NAME SCRIPT
  gnuplot -e "set terminal svg size 720,480 dynamic enhanced font 'DejaVu Sans,13' background '#ffffff'; set output '$out/$1.svg'" -e "$2" ||
    { echo "figures.sh: gnuplot could not draw $1" >&2; exit 1; }
}
common="set datafile separator ','; set datafile columnheaders; set datafile missing ''; set grid; set key top left;"

msd_plot="$common set logscale xy; set xlabel 't, проходы'; set ylabel '⟨Δr²⟩, px²'; set format y '10^{%L}'; plot"
sep=""
declare -A msd_colour=([200]='#56b4e9' [1000]='#1e6ec8' [10000]='#9400a0')
for n in "${msd_counts[@]}"; do
  msd_plot+="$sep '$csv/msd-$n.series.csv' using 'pass':'msd_px2' with lines lw 2 lc rgb '${msd_colour[$n]}' title 'N = $n'"
  sep=","
done
first=$csv/msd-${msd_counts[0]}.series.csv
msd_plot+=", '$first' using 'pass':'ballistic_px2' with lines dt 2 lc rgb '#c87800' title '⟨v²⟩t²'"
for n in "${msd_counts[@]}"; do # the fitted line, where there is one
  [ "$(field "$csv/msd-$n.csv" diffusive_range_passes)" = none ] && continue
  msd_plot+=", '$csv/msd-$n.series.csv' using 'pass':'diffusive_px2' with lines lw 3 lc rgb '#008c00' notitle"
done
plot msd "$msd_plot"

# D against a setting: the measured points where some run showed a diffusive
# range, the estimate where there were collisions (a tiny run may have neither).
has_numbers() { awk -v c="$2" '$c + 0 == $c && $c != "nan" { found = 1 } END { exit !found }' "$1"; }
d_plot() { # d_plot NAME DATA XLABEL TITLE
  local series=()
  has_numbers "$2" 2 && series+=("'$2' using 1:2:3 with yerrorbars pt 7 lw 2 lc rgb '#1e6ec8' title '$4'")
  has_numbers "$2" 4 && series+=("'$2' using 1:4 with linespoints dt 2 lw 2 lc rgb '#c87800' title 'оценка ⟨v²⟩/(2ν)'")
  series+=("$random_walk_d with lines dt 3 lw 2 lc rgb '#808080' title 'новый шаг каждый проход: ⟨v²⟩/4'")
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
  plot '$csv/histogram-x.csv' using ((column(1) + column(2)) / 2):3 with histeps lw 2 lc rgb '#1e6ec8' title 'x − x₀',
       '$csv/histogram-y.csv' using ((column(1) + column(2)) / 2):3 with histeps lw 2 lc rgb '#963caa' title 'y − y₀',
       $gauss with lines lw 2 lc rgb '#008c00' title 'Гаусс, дисперсия 2Dt'"

# Every energy column the CSV has (kinetic, and what else the window
# records), against the tick; a linear axis, since a potential energy may
# fall to or below zero.
energy_columns=$(head -1 "$csv/energy-137.series.csv" | tr ',' '\n' | grep '_energy_' | grep -v '^mean_' || true)
energy_plot="$common set linetype 1 lc rgb '#1e6ec8'; set key bottom right; set xlabel 'тик'; set ylabel 'энергия 137 частиц, px²/тик²'; plot"
sep=""
for column in $energy_columns; do
  case $column in
    kinetic*) title="'кинетическая'" ;;
    potential*) title="'потенциальная'" ;;
    total*) title="'полная'" ;;
    *) title="'${column}' noenhanced" ;;
  esac
  energy_plot+="$sep '$csv/energy-137.series.csv' using 'tick':'$column' with lines lw 2 title $title"
  sep=","
done
plot energy "$energy_plot"
# The heating: the mean kinetic energy per particle at 137 and at 1000.
plot heating "$common set key bottom right; set logscale y; set format y '10^{%L}'; set xlabel 'тик'; set ylabel 'энергия на частицу, px²/тик²';
  plot '$csv/energy-137.series.csv' using 'tick':(column('mean_kinetic_energy_px2_per_tick2') > 0 ? column('mean_kinetic_energy_px2_per_tick2') : NaN) with lines lw 2 lc rgb '#1e6ec8' title 'N = 137',
       '$csv/energy-1000.series.csv' using 'tick':(column('mean_kinetic_energy_px2_per_tick2') > 0 ? column('mean_kinetic_energy_px2_per_tick2') : NaN) with lines lw 2 lc rgb '#c83c28' title 'N = 1000'"

speeds_plot() { # speeds_plot FIGURE CSV COUNT TICK
  plot "$1" "$common set key bottom center; set logscale xy; set yrange [1e-4:1]; set format y '10^{%L}';
    set xlabel '|v|, px/тик'; set ylabel 'доля частиц в интервале';
    plot '$csv/$2.hist.csv' using (sqrt(column(1) * column(2))):(column(3) > 0 ? column(3) / $3. : NaN) with points pt 7 ps 1.2 lc rgb '#1e6ec8' title 'N = $3, тик $4',
         '' using (sqrt(column(1) * column(2))):(column(4) > 0 ? column(4) : NaN) with lines lw 2 lc rgb '#008c00' title 'Максвелл — Больцман (2D)'"
}
speeds_plot speeds-137 speeds-137 137 "$speed_ticks"
speeds_plot speeds-1000 speeds-1000-early 1000 "$speed_early_ticks"
speeds_plot speeds-1000-late speeds-1000 1000 "$speed_ticks"
plot gr "$common set key bottom right; set xlabel 'r, px'; set ylabel 'g(r)'; set yrange [0:*]; set xrange [0:100];
  plot '$csv/gr-start-1000.csv' using ((column(1) + column(2)) / 2):4 with steps lw 2 lc rgb '#c87800' title 'N = 1000, тик 1',
       '$csv/gr-1000.csv' using ((column(1) + column(2)) / 2):4 with steps lw 2 lc rgb '#1e6ec8' title 'N = 1000, тик $early_ticks',
       1 with lines dt 2 lc rgb '#808080' title 'случайная россыпь'"

# Every run counts collisions and moves its particles, even a tiny one: an
# estimate or an energy that is not a number means a CSV was misread.
grep -E 'kinetic estimate nan|_mean_energy = (none|nan| )' "$values" | sed 's/^/figures.sh: not a number: /' >>"$misread" || true
if [ -s "$misread" ]; then
  cat "$misread" >&2
  exit 1
fi
rm -f "$misread"
for figure in msd d-count d-radius histogram energy heating speeds-137 speeds-1000 speeds-1000-late gr; do
  grep -q '</svg>' "$out/$figure.svg" || { echo "figures.sh: $figure.svg was not drawn whole" >&2; exit 1; }
done
echo "figures.sh: $(ls "$out"/*.svg | wc -l) figures and $(wc -l <"$values") values in $out"
