#!/usr/bin/env bash
# The cost of --report on the 1-million-loan benchmark run (every trace
# switch on, so that the report keeps every call's trace lines): the run
# played with and without --report, the best of N by wall time each; the
# page's size, the time to write it, and what --report adds to the run,
# against the targets: a page under 64 MB holding every loan, written
# within a tenth of the run's time; then the page opened in headless
# Chromium (tests/browser/filter_bench.py) and the filter narrowed to the
# last loan's employee, under a second. Exits 1 when a target is missed.
#
#   scripts/bench-report.sh [--loans=N] [--runs=N]
set -euo pipefail
cd "$(dirname "$0")/.."

loans=1000000 runs=3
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

# The best wall time of $runs runs of dorva run with the arguments given;
# the --timings lines of the best run are left in $work/best.log.
best_report_run() {
  local best= t0 t1 d
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    "$cli" run "$scenario" --output "$work/results.csv" --timings "$@" 2>"$work/try.log" >/dev/null
    t1=$(now)
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [[ -z $best ]] || awk -v a="$d" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$d
      mv "$work/try.log" "$work/best.log"
    fi
  done
  echo "$best"
}

# The observers' time (the results CSV, and the report with --report),
# from the --timings line of the best run.
observers() { sed -nE 's/.*\(results ([0-9.]+) s during the calls.*/\1/p' "$work/best.log"; }
plain=$(best_report_run)
plain_obs=$(observers)
with=$(best_report_run --report "$work/report.html")
with_obs=$(observers)
page_s=$(awk '/^dorva: report page/ { print $4 }' "$work/best.log")
size=$(stat -c %s "$work/report.html")
last_employee=$(tail -n 1 "$work/results.csv" | cut -d, -f1)
filter_ok=0
/usr/bin/python3 tests/browser/filter_bench.py "$work/report.html" "$last_employee" | tee "$work/filter.txt" ||
  filter_ok=1
filter_s=$(awk '/^filter to one employee/ { print $5 }' "$work/filter.txt")
rm -f "$work/filter.txt"
rm -f "$scenario" "$work/results.csv" "$work/report.html" "$work/best.log" "$work/try.log"

figure "the report" "the page of $loans traced loans, every loan in its table" "< 64 MB" "$(mb "$size") MB" \
  "$(at_most "$size" 63999999)"
figure "the report" "what --report adds to the run of $loans traced loans" "< the run / 10" \
  "$(awk -v p="$plain" -v w="$with" 'BEGIN { printf "%.2f s (%.2f s against %.2f s)", w - p, w, p }')" \
  "$(awk -v p="$plain" -v w="$with" 'BEGIN { print (w - p < p / 10) ? 1 : 0 }')"
figure "the report" "the page's filter narrowed to one employee, headless Chromium" "< 1 s" \
  "${filter_s:-not measured} s" "$( ((filter_ok == 0)) && echo 1 || echo 0)"
echo "== dorva run --report, $loans loans, every trace switch on (best of $runs by wall time)"
awk -v p="$plain" -v w="$with" -v s="$page_s" -v z="$size" -v po="$plain_obs" -v wo="$with_obs" -v f="$filter_ok" 'BEGIN {
  budget = p / 10
  printf "run without --report  %6.2f s\n", p
  printf "run with --report     %6.2f s  (+%.2f s: collecting the outcomes and writing the page)\n", w, w - p
  printf "observers during the calls %.3f s without, %.3f s with --report (+%.3f s)\n", po, wo, wo - po
  printf "writing the page      %6.3f s\n", s
  printf "page                  %6.1f MB\n", z / 1e6
  printf "targets: page under 64 MB: %s; report within run / 10 = %.2f s: %s\n",
    z < 64e6 ? "yes" : "NO", budget, w - p < budget ? "yes" : "NO"
  exit !(z < 64e6 && w - p < budget && f == 0) }'
