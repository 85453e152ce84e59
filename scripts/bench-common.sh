# bench-common.sh: the benchmarks' build tree and the measuring helpers
# the benchmark scripts share (scripts/bench.sh, bench-growth.sh,
# bench-report.sh). Sourced from the top of the checkout, not run.
# best_run reads $runs, $work and $cli from the script that sources it.

# The benchmarks' tree: Release, with the benchmarks.
build=build/bench
# Configures build/bench and builds the targets named.
build_bench() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVA_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
}

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
# The value of a --timings line ("dorva: calls   0.636 s ...").
timing() { awk -v k="$1" '$0 ~ "^dorva: " k " " { for (i = 2; i <= NF; ++i) if ($(i + 1) == "s") { print $i; exit } }' "$2"; }
peak_kb() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
wall_s() {
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' "$1"
}

# Plays `dorva run` $runs times with the given prefix (such as taskset)
# and arguments; keeps the fastest run's log in $work/run.log.
best_run() {
  local count=$1
  local prefix=("${@:2:$count}")
  shift $((count + 1))
  for ((r = 0; r < runs; ++r)); do
    "${prefix[@]}" /usr/bin/time -v "$cli" "$@" 2>"$work/try.log" >/dev/null
    if ((r == 0)) || awk -v a="$(wall_s "$work/try.log")" -v b="$(wall_s "$work/run.log")" 'BEGIN { exit !(a < b) }'; then
      mv "$work/try.log" "$work/run.log"
    fi
  done
  rm -f "$work/try.log"
}


# The table of figures against their targets (docs/performance.md): each
# measuring step adds its rows with `figure`, and `write_figures` prints
# the table and, for a run of the full sizes (figures_doc=1), writes it into
# the doc's marked block (scripts/bench-table.py), so that the doc always
# holds what the scripts last measured.
figures_rows=$(mktemp /tmp/dorva-figures-XXXXXX)
figures_doc=0
# figure AREA WHAT TARGET MEASURED MET: MET 1 met, 0 missed, empty no verdict.
figure() {
  local verdict=
  [[ ${5:-} == 1 ]] && verdict=met
  [[ ${5:-} == 0 ]] && verdict=missed
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$verdict" >>"$figures_rows"
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 <= b + 0) ? 1 : 0 }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 >= b + 0) ? 1 : 0 }'; }
# A Google Benchmark median's wall time in ns: median_ns FILE NAME.
median_ns() {
  awk -v n="$2_median" '$1 == n { m = 1; if ($3 == "us") m = 1e3; if ($3 == "ms") m = 1e6; if ($3 == "s") m = 1e9
    printf "%.1f", $2 * m; exit }' "$1"
}
ns_text() { awk -v v="$1" 'BEGIN { printf (v >= 100 ? "%.0f ns" : "%.1f ns"), v }'; }
write_figures() {
  [[ -s $figures_rows ]] || return 0
  local taken write=()
  taken="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!*.md' ':!docs' || echo +) $(date -u +%Y-%m-%d)"
  ((figures_doc)) && write=(--write)
  echo
  echo "== the figures against their targets$( ((figures_doc)) && echo ', written into docs/performance.md')"
  python3 scripts/bench-table.py "$figures_rows" docs/performance.md --taken "$taken" "${write[@]}"
  : >"$figures_rows"
}
