#!/usr/bin/env bash
# How dorva run grows with the payroll: the bench generator's scenarios of
# 100 thousand and 1 million loans (and 10 million with --with-10m, a
# manual run: a 4.4 GB file and about 9 GB free needed in the work
# directory), trace off, each played --runs times (the fastest kept), for
# --jobs 1 and for all cores. Prints the wall time and the peak resident
# memory per loan, and each beside the largest size's figure: within 10 %
# of each other is the target. The same per loan figures are also given
# above the memory of a run over an empty payroll (the program itself).
#
#   scripts/bench-growth.sh [--with-10m] [--runs=N]
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/bench-growth.sh [--with-10m] [--runs=N]" >&2; exit 2; }
runs=3 sizes=(100000 1000000)
for a in "$@"; do
  case "$a" in
    --with-10m) sizes+=(10000000) ;;
    --runs=*) runs=${a#--runs=}; [[ $runs =~ ^[1-9][0-9]*$ ]] || usage ;;
    *) usage ;;
  esac
done

scripts/setup.sh bench
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
build_bench dorva_scenario_gen dorva_cli
work=${DORVA_BENCH_DIR:-$build/growth}
mkdir -p "$work"
cli="$build/cli/dorva"
gen="$build/bench/dorva_scenario_gen"

# The program's own memory: a run over a payroll without loans.
"$gen" --loans 0 --output "$work/empty.json"
best_run 0 run "$work/empty.json" --output "$work/results.csv"
base_kb=$(peak_kb "$work/run.log")
echo "== growth, trace off (best of $runs by wall time); a run without loans peaks at $((base_kb / 1024)) MiB"

declare -A wall peak
for n in "${sizes[@]}"; do
  "$gen" --loans "$n" --output "$work/scenario.json"
  size=$(stat -c %s "$work/scenario.json")
  for jobs in 1 "$(nproc)"; do
    best_run 0 run "$work/scenario.json" --output "$work/results.csv" --jobs "$jobs"
    wall[$n,$jobs]=$(wall_s "$work/run.log")
    peak[$n,$jobs]=$(peak_kb "$work/run.log")
  done
  echo "$n loans: scenario $(mb "$size") MB, $(awk -v s="$size" -v n="$n" 'BEGIN { printf "%.0f", s / n }') bytes a loan"
  rm -f "$work/scenario.json" "$work/results.csv"
done

last=${sizes[-1]}
for jobs in 1 "$(nproc)"; do
  echo
  echo "--jobs $jobs"
  for n in "${sizes[@]}"; do
    awk -v n="$n" -v w="${wall[$n,$jobs]}" -v p="${peak[$n,$jobs]}" -v b="$base_kb" \
      -v lw="${wall[$last,$jobs]}" -v lp="${peak[$last,$jobs]}" -v l="$last" 'BEGIN {
      t = w / n * 1e6; m = p * 1024 / n; mt = (p - b) * 1024 / n
      lt = lw / l * 1e6; lm = lp * 1024 / l; lmt = (lp - b) * 1024 / l
      printf "%9d loans  wall %7.2f s  %.3f us a loan (%.2f x)  peak %7.1f MB  %4.0f bytes a loan (%.2f x), %4.0f above the program (%.2f x)\n",
        n, w, t, t / lt, p * 1024 / 1e6, m, m / lm, mt, mt / lmt }'
  done
done
echo
echo "(x: beside the $last-loan run's figure of the same column)"
rm -f "$work/empty.json" "$work/run.log"
