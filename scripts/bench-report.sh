#!/usr/bin/env bash
# The cost of --report on the 1-million-loan benchmark run (every trace
# switch on, so that the report keeps every call's trace lines): the run
# played N times without and N times with --report, the two alternating so
# that a loaded machine weighs on both alike, and the median wall time of
# each kept (each run replaces the outputs of the one before, as a payroll
# run again does); the page's size, the split of the time --timings gives,
# and what --report adds to the run, against the targets: a page under 64
# MB holding every loan, written within a tenth of the run's time; then the
# page opened in headless Chromium (tests/browser/filter_bench.py) and the
# filter narrowed to the last loan's employee, under a second. Exits 1 when
# a target is missed.
#
#   scripts/bench-report.sh [--loans=N] [--runs=N]   (N = 5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

loans=1000000 runs=5
for a in "$@"; do
  case "$a" in
    --loans=*) loans=${a#--loans=} ;;
    --runs=*) runs=${a#--runs=} ;;
    *) echo "usage: scripts/bench-report.sh [--loans=N] [--runs=N]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh bench
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
((loans == 1000000)) && figures_doc=1
trap write_figures EXIT
build_bench dorva_scenario_gen dorva_cli
work=${DORVA_BENCH_DIR:-$build/e2e}
mkdir -p "$work"
cli="$build/cli/dorva"
scenario="$work/report-scenario.json"
"$build/bench/dorva_scenario_gen" --loans "$loans" --trace --output "$scenario"

# One run of dorva run with the arguments given: its wall time, appended
# to the file named first; its --timings lines appended to $work/NAME.log.
timed_run() {
  local into=$1 t0 t1
  shift
  t0=$(now)
  "$cli" run "$scenario" --output "$work/results.csv" --timings "$@" 2>"$work/try.log" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >>"$work/$into.times"
  cat "$work/try.log" >>"$work/$into.log"
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median of the figure a --timings line gives, over the runs of NAME:
# calls NAME (the calls, as the observers waited for them), observers NAME
# (the outputs' time during the calls), after NAME (the files after the
# calls), page NAME (the report page, of those after).
timings_median() {
  case "$1" in
    calls) awk '/^dorva: calls/ { print $3 }' "$work/$2.log" ;;
    observers) sed -nE 's/.*\(results ([0-9.]+) s during the calls.*/\1/p' "$work/$2.log" ;;
    after) sed -nE 's/.*s during the calls, files ([0-9.]+) s after.*/\1/p' "$work/$2.log" ;;
    page) awk '/^dorva: report page/ { print $4 }' "$work/$2.log" ;;
  esac >"$work/figure.txt"
  median "$work/figure.txt"
}
rm -f "$work"/{plain,with}.{times,log}
for ((r = 0; r < runs; ++r)); do
  timed_run plain
  timed_run with --report "$work/report.html"
done
plain=$(median "$work/plain.times")
with=$(median "$work/with.times")
plain_calls=$(timings_median calls plain)
with_calls=$(timings_median calls with)
plain_obs=$(timings_median observers plain)
with_obs=$(timings_median observers with)
plain_after=$(timings_median after plain)
with_after=$(timings_median after with)
page_s=$(timings_median page with)
size=$(stat -c %s "$work/report.html")
last_employee=$(tail -n 1 "$work/results.csv" | cut -d, -f1)
filter_ok=0
/usr/bin/python3 tests/browser/filter_bench.py "$work/report.html" "$last_employee" | tee "$work/filter.txt" ||
  filter_ok=1
filter_s=$(awk '/^filter to one employee/ { print $5 }' "$work/filter.txt")
rm -f "$work/filter.txt"
rm -f "$scenario" "$work/results.csv" "$work/report.html" "$work/try.log" "$work/figure.txt" \
  "$work"/{plain,with}.{times,log}

figure "the report" "the page of $loans traced loans, every loan in its table" "< 64 MB" "$(mb "$size") MB" \
  "$(at_most "$size" 63999999)"
figure "the report" "what --report adds to the run of $loans traced loans" "< the run / 10" \
  "$(awk -v p="$plain" -v w="$with" 'BEGIN { printf "%.3f s (%.3f s against %.3f s: %.2f of the run)", w - p, w, p, (w - p) / p }')" \
  "$(awk -v p="$plain" -v w="$with" 'BEGIN { print (w - p < p / 10) ? 1 : 0 }')"
figure "the report" "the page's filter narrowed to one employee, headless Chromium" "< 1 s" \
  "${filter_s:-not measured} s" "$( ((filter_ok == 0)) && echo 1 || echo 0)"
echo "== dorva run --report, $loans loans, every trace switch on (medians of $runs alternating runs by wall time)"
awk -v p="$plain" -v w="$with" -v s="$page_s" -v z="$size" -v po="$plain_obs" -v wo="$with_obs" \
  -v pa="$plain_after" -v wa="$with_after" -v pc="$plain_calls" -v wc="$with_calls" -v f="$filter_ok" 'BEGIN {
  budget = p / 10
  printf "run without --report  %6.3f s\n", p
  printf "run with --report     %6.3f s  (+%.3f s, %.0f %% of the run)\n", w, w - p, (w - p) / p * 100
  printf "the calls (waited for)      %.3f s without, %.3f s with --report (+%.3f s)\n", pc, wc, wc - pc
  printf "observers during the calls %.3f s without, %.3f s with --report (+%.3f s)\n", po, wo, wo - po
  printf "files after the calls      %.3f s without, %.3f s with --report (+%.3f s)\n", pa, wa, wa - pa
  printf "the end of the page  %6.3f s  (of the files after)\n", s
  printf "page                  %6.1f MB\n", z / 1e6
  printf "targets: page under 64 MB: %s; report within run / 10 = %.2f s: %s\n",
    z < 64e6 ? "yes" : "NO", budget, w - p < budget ? "yes" : "NO"
  exit !(z < 64e6 && w - p < budget && f == 0) }'
