#!/usr/bin/env bash
# The performance figures in one command: installs what is missing, builds
# the release tree with the benchmarks (build/bench), runs the per-call
# benchmarks, then plays `dorva run` over generated scenarios of 100
# thousand and 1 million loans, with the trace off and on, and prints wall
# time, peak memory and the split given by --timings. For the traced runs
# it also times a plain sequential write of a file of the trace's size on
# the same file system, and gives the ratio to the rate at which the run
# produced the trace and, measured under strace, to the rate of the trace's
# own write() calls. Then the schedule of the same loans over 12 periods
# beside a run of them. Last, the store: the 1 million loans (100 thousand
# with --quick), trace off and on, imported into SQLite and into PostgreSQL
# (a server of the script's own, started and stopped as the tests do, tuned
# for bulk loads), each period read beside the JSON reader and settled from
# each beside a run of the file, the store's growth and peak disk use, one
# employee's rows in a store of 12 settled periods; the store's targets and
# the schedule's in one table at the end.
#
#   scripts/bench.sh [--quick] [--no-calls] [--no-e2e] [--no-store] [--runs=N]
#
# --quick runs 100 thousand loans only; each run of dorva run is played N
# times (3 by default) and the fastest kept. Scenarios, outputs and the write
# test go to $DORVA_BENCH_DIR (default build/bench/e2e) and are removed
# afterwards (each scenario is generated once); 1 million loans need about
# 5 GB there while they run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/bench.sh [--quick] [--no-calls] [--no-e2e] [--no-store] [--runs=N]" >&2; exit 2; }
quick=0 calls=1 e2e=1 store=1 runs=3
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    --no-calls) calls=0 ;;
    --no-e2e) e2e=0 ;;
    --no-store) store=0 ;;
    --runs=*) runs=${a#--runs=}; [[ $runs =~ ^[1-9][0-9]*$ ]] || usage ;;
    *) usage ;;
  esac
done

scripts/setup.sh bench
((store)) && scripts/setup.sh test >/dev/null  # the PostgreSQL server
# The build tree and the measuring helpers: build_bench, now, mb, timing,
# peak_kb, wall_s, best_run.
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
((quick)) || figures_doc=1
trap write_figures EXIT
build_bench dorva_call_bench dorva_host_bench dorva_guard_bench dorva_read_bench dorva_scenario_gen dorva_cli \
  dorva_store_bench dorva_store_floor
work=${DORVA_BENCH_DIR:-$build/e2e}
mkdir -p "$work"

echo "== machine"
echo "cpu:    $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores online"
echo "memory: $(free -g | awk '/^Mem:/ {print $2}') GiB"
echo "kernel: $(uname -r)"
echo "disk:   $(df -hT "$work" | awk 'NR == 2 {print $2 " on " $1 ", " $5 " free"}') ($work)"
echo "build:  $(c++ --version | head -1), Release"

if ((calls)); then
  echo
  echo "== per call of DORVA (Google Benchmark; medians of 5 runs)"
  DORVA_BENCH_DIR="$work" "$build/bench/dorva_call_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 2>/dev/null |
    awk '/_median/ || /^Benchmark/ || /^---/' | tee "$work/call.txt"
  for road in "BM_NotDue not due:80" "BM_DueByDaysCapitalInsurance due, interest by days, capital and insurance:250" \
    "BM_DueNormalModeVBound due, normal interest in mode V:250" \
    "BM_DueByDaysCapitalInsurance_TraceOn trace on, due by days:1500" \
    "BM_DueNormalModeVBound_TraceOn trace on, normal in mode V:1500"; do
    name=${road%% *} what=${road#* } limit=${what##*:} what=${what%:*}
    ns=$(median_ns "$work/call.txt" "$name")
    figure "per call, through the stand-in" "$what" "<= $limit ns" "$(ns_text "$ns")" "$(at_most "$ns" "$limit")"
  done
  rm -f "$work/call.txt"
fi

if ((calls)); then
  echo
  echo "== the module alone: the bench host's services answer in constant time (medians of 5 runs)"
  echo "   targets: not due <= 40 ns, due with interest, capital and insurance <= 150 ns;"
  echo "   T host threads sharing one results queue: 8 threads at least as many calls a second as 1"
  "$build/bench/dorva_host_bench" --benchmark_filter=-Waits --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 2>/dev/null |
    awk '/_median/ || /^Benchmark/ || /^---/' | tee "$work/host.txt"
  awk '/SharedQueue\/.*_median/ {
      t = $1; sub(/.*threads:/, "", t); sub(/_median/, "", t)
      for (i = 1; i <= NF; ++i) if ($i ~ /^items_per_second=/) { v = $i; sub(/items_per_second=/, "", v) }
      m = 1; if (v ~ /k\/s$/) m = 1e3; if (v ~ /M\/s$/) m = 1e6; sub(/[kM]?\/s$/, "", v); rate[t] = v * m }
    END { for (t in rate) printf "threads %2d sharing one queue: %.2f x the calls a second of one thread\n", t, rate[t] / rate[1] }' \
    "$work/host.txt" | sort -n -k2 | tee "$work/queue.txt"
  for road in "BM_ModuleNotDue not due:40" "BM_ModuleDueByDaysCapitalInsurance due, interest by days, capital and insurance:150"; do
    name=${road%% *} what=${road#* } limit=${what##*:} what=${what%:*}
    ns=$(median_ns "$work/host.txt" "$name")
    figure "per call, the module alone" "$what" "<= $limit ns" "$(ns_text "$ns")" "$(at_most "$ns" "$limit")"
  done
  x=$(awk '$2 == 8 { print $6 }' "$work/queue.txt")
  figure "the shared queue" "8 threads sharing one queue, calls a second" ">= 1 x one thread" "$x x" "$(at_least "$x" 1)"
  rm -f "$work/host.txt" "$work/queue.txt"

  echo
  echo "== the wait of a call on the shared queue, by threads: each call of the shared-queue benchmark timed"
  echo "   (one run of 1 s each; a call takes about 0.2 us alone, the rest is waiting; load: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/bench/dorva_host_bench" --benchmark_filter=Waits --benchmark_min_time=1 2>/dev/null |
    awk 'function us(v,  m) { m = 1; if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; sub(/[kM]$/, "", v); return v * m }
      /^BM_ModuleDueSharedQueueWaits/ {
        t = $1; sub(/.*threads:/, "", t)
        for (i = 1; i <= NF; ++i) if ($i ~ /=/) { split($i, kv, "="); c[kv[1]] = us(kv[2]) }
        printf "threads %2d: per call median %s us, 99.9th percentile %s us, 99.99th %s us, worst %s us\n", t,
          c["call_p50_us"], c["call_p999_us"], c["call_p9999_us"], c["call_max_us"] }'

  echo
  echo "== the queue guard beside other locks under one load: T threads making calls of three rows each"
  echo "   (bench/guard_bench.cc; medians of 3 runs, interleaved), and the price of moving a cache line"
  "$build/bench/dorva_guard_bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>/dev/null | awk '/_median/' |
    tee "$work/guard.txt" | awk '/LineRoundTrip/'
  awk '/BM_Rows.*_median/ {
      lock = $1; sub(/^BM_Rows</, "", lock); sub(/>.*/, "", lock)
      t = $1; sub(/.*threads:/, "", t); sub(/_median/, "", t)
      for (i = 1; i <= NF; ++i) if ($i ~ /^items_per_second=/) { v = $i; sub(/items_per_second=/, "", v) }
      m = 1; if (v ~ /k\/s$/) m = 1e3; if (v ~ /M\/s$/) m = 1e6; sub(/[kM]?\/s$/, "", v)
      rate[lock, t] = v * m; locks[lock] = 1; threads[t] = 1 }
    END {
      printf "%-26s", "calls a second, x 1 thread"; for (t = 1; t <= 15; ++t) if (t in threads) printf "%9s", t " thr"
      printf "\n"
      n = split("dorva::host::QueueGuard SpinThenSleep StdMutex Ticket Mcs", order, " ")
      for (k = 1; k <= n; ++k) {
        l = order[k]; if (!(l in locks)) continue
        printf "%-26s", l
        for (t = 1; t <= 15; ++t) if (t in threads) {
          if ((l, t) in rate) printf (t == 1 ? "%8.2fM" : "%8.2fx"), (t == 1 ? rate[l, 1] / 1e6 : rate[l, t] / rate[l, 1])
          else printf "%9s", "-"
        }
        printf "\n"
      } }' "$work/guard.txt"
  rm -f "$work/guard.txt"
fi

((e2e || store)) || exit 0


# Reading on every core and settling on every core, over one scenario:
# the reader beside simdjson, then dorva run with --jobs 1, 2 (on two cores),
# 4, 8 and all cores; the settling rate (calls and writing, reading apart)
# against --jobs 1, which settles on the calling thread alone (--jobs N > 1
# settles on N workers while the calling thread writes the outputs).
# With a fourth argument of 1 its figures go into the table of targets.
jobs_sweep() {
  local scenario=$1 size=$2 n=$3 record=${4:-0} cores
  cores=$(nproc)
  echo
  echo "== reading and checking $n loans ($(mb "$size") MB), beside simdjson's DOM parser on the same file"
  echo "   targets: all cores <= 0.15 s; one core no slower than simdjson's DOM parser"
  DORVA_BENCH_SCENARIO=$scenario "$build/bench/dorva_read_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ || /^Benchmark/ || /^---/' |
    tee "$work/read.txt"
  if ((record)); then
    local all one dom
    all=$(median_ns "$work/read.txt" "BM_ReadScenario/jobs:$cores/real_time")
    one=$(median_ns "$work/read.txt" BM_ReadScenario/jobs:1/real_time)
    dom=$(median_ns "$work/read.txt" BM_SimdjsonDom/real_time)
    figure "reading a file" "reading and checking $n loans, every core" "<= 0.15 s" \
      "$(awk -v v="$all" 'BEGIN { printf "%.3f s", v / 1e9 }')" "$(at_most "$all" 150e6)"
    figure "reading a file" "the same on one core, beside simdjson's DOM parser" "no slower" \
      "$(awk -v a="$one" -v b="$dom" 'BEGIN { printf "%.3f s against %.3f s", a / 1e9, b / 1e9 }')" "$(at_most "$one" "$dom")"
  fi
  rm -f "$work/read.txt"
  echo
  echo "== dorva run, $n loans, trace off, by --jobs (best of $runs by wall time)"
  echo "   targets: --jobs 2 on two cores <= 0.8 s; all cores <= 0.4 s; peak memory <= the file;"
  echo "   --jobs 8 settles >= 6 x the loans a second of --jobs 1 (calls and writing);"
  echo "   --jobs N up to the cores >= 0.8 x N times --jobs 1 (the last column: x --jobs 1 / N)"
  local base=
  for jobs in 1 2 4 8 "$cores"; do
    local prefix=()
    [[ $jobs == 2 ]] && prefix=(taskset -c 0,1)
    best_run ${#prefix[@]} "${prefix[@]}" run "$scenario" --output "$work/results.csv" --timings --jobs "$jobs"
    local settle after
    # "files after": closing the outputs and putting them in place (renaming
    # the results file over the last run's, which ext4 makes start writing
    # the new file's blocks before it returns).
    after=$(awk '/^dorva: write outputs/ { for (i = 1; i <= NF; ++i) if ($i == "files") { print $(i + 1); exit } }' "$work/run.log")
    settle=$(awk -v c="$(timing calls "$work/run.log")" -v w="$(timing 'write outputs' "$work/run.log")" \
      'BEGIN { print c + w }')
    [[ -z $base ]] && base=$settle
    awk -v j="$jobs" -v w="$(wall_s "$work/run.log")" -v p="$(($(peak_kb "$work/run.log") * 1024))" -v s="$size" \
      -v r="$(timing 'read and check' "$work/run.log")" -v st="$settle" -v b="$base" -v n="$n" \
      -v pre="${prefix[*]}" -v a="$after" 'BEGIN {
      printf "--jobs %-3s %-16s wall %.2f s  read and check %.3f s  calls and writing %.3f s, of which %.3f s putting the files in place (%.2f M loans/s, %.2f x --jobs 1, %.2f a job)  peak %.0f MB = %.2f x the file\n",
        j, pre, w, r, st, a, n / st / 1e6, b / st, b / st / j, p / 1e6, p / s }'
    ((record)) || continue
    local wall peak x
    wall=$(wall_s "$work/run.log") peak=$(($(peak_kb "$work/run.log") * 1024))
    x=$(awk -v b="$base" -v st="$settle" 'BEGIN { printf "%.2f", b / st }')
    case $jobs in
      1) figure "settling a file" "$n loans, --jobs 1: wall, and the CPU in user and system time" "" \
        "$(awk -F': ' -v w="$wall" '/User time/ { u = $2 } /System time/ { s = $2 }
          END { printf "%s s, %.2f s user and %.2f s system", w, u, s }' "$work/run.log")" ;;
      2) figure "settling a file" "$n loans, --jobs 2 on two cores" "<= 0.8 s" "$wall s" "$(at_most "$wall" 0.8)" ;;
      8) figure "settling a file" "calls and writing, --jobs 8 against --jobs 1" ">= 6 x" "$x x" "$(at_least "$x" 6)" ;;
    esac
    if [[ $jobs == "$cores" ]]; then
      figure "settling a file" "$n loans, every core" "<= 0.4 s" "$wall s" "$(at_most "$wall" 0.4)"
      figure "settling a file" "peak memory, every core" "<= the file" \
        "$(awk -v p="$peak" -v s="$size" 'BEGIN { printf "%.0f MB = %.2f x the file", p / 1e6, p / s }')" "$(at_most "$peak" "$size")"
      figure "settling a file" "calls and writing, --jobs $jobs against --jobs 1, a job" ">= 0.8" \
        "$(awk -v x="$x" -v j="$jobs" 'BEGIN { printf "%.2f", x / j }')" "$(at_least "$(awk -v x="$x" -v j="$jobs" 'BEGIN { print x / j }')" 0.8)"
    fi
  done
  if ((record)) && command -v valgrind >/dev/null; then
    # The instructions of the run on one core, which the machine's load
    # does not move: the whole process under callgrind, and the share of
    # the plausibility checks (each loan's, on the thread that settles it,
    # and the repeats found once every loan is checked).
    echo
    echo "== dorva run --jobs 1 under callgrind (instructions, whatever the load)"
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
      "$cli" run "$scenario" --output "$work/results.csv" --jobs 1 >/dev/null 2>"$work/callgrind.log"
    local total checks
    total=$(sed -n 's/.*Collected : //p' "$work/callgrind.log")
    checks=$(callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" |
      awk '/PlausibilityCheck::(CheckLoan|Finish)\(/ { gsub(",", "", $1); s += $1 } END { print s + 0 }')
    local shown
    shown=$(awk -v t="$total" -v c="$checks" -v n="$n" \
      'BEGIN { printf "%.0f a loan, the plausibility checks %.0f of them (%.1f %%)", t / n, c / n, 100 * c / t }')
    echo "$shown"
    figure "settling a file" "instructions of the run with --jobs 1 (callgrind)" "" "$shown"
    rm -f "$work/callgrind.out" "$work/callgrind.log"
  fi
  rm -f "$work/results.csv" "$work/run.log"
}

sizes=(100000 1000000)
((quick)) && sizes=(100000)
cli="$build/cli/dorva"
gen="$build/bench/dorva_scenario_gen"
# The generator's scenarios, each made once and used by every section that
# plays it: the path of the N-loan scenario, trace off or on.
generated() {
  local path=$work/gen-$1-$2.json
  if [[ ! -f $path ]]; then
    if [[ $2 == on ]]; then "$gen" --loans "$1" --trace --output "$path"; else "$gen" --loans "$1" --output "$path"; fi
  fi
  echo "$path"
}
remove_generated() { rm -f "$work"/gen-*.json; }
trap 'remove_generated; write_figures' EXIT

((e2e)) || sizes=()
for n in "${sizes[@]}"; do
  for trace in off on; do
    scenario=$(generated "$n" "$trace")
    size=$(stat -c %s "$scenario")
    if [[ $trace == off && $n == "${sizes[-1]}" ]]; then
      jobs_sweep "$scenario" "$size" "$n" 1
      # The same loans written without white space, as dense as compact
      # JSON from another program.
      "$gen" --loans "$n" --dense --output "$work/dense.json"
      echo
      echo "== the same $n loans without white space: $(mb "$(stat -c %s "$work/dense.json")") MB"
      jobs_sweep "$work/dense.json" "$(stat -c %s "$work/dense.json")" "$n"
      rm -f "$work/dense.json"
    fi
    args=(run "$scenario" --output "$work/results.csv" --timings --jobs "$(nproc)")
    [[ $trace == on ]] && args+=(--trace "$work/trace.txt")
    # The best of $runs runs by wall time: the machine may be shared.
    best_run 0 "${args[@]}"
    peak=$(($(peak_kb "$work/run.log") * 1024))
    echo
    echo "== dorva run, $n loans, trace $trace, --jobs $(nproc) (scenario $(mb "$size") MB; best of $runs by wall time)"
    grep '^dorva: ' "$work/run.log"
    awk -v w="$(wall_s "$work/run.log")" -v p="$peak" -v s="$size" 'BEGIN {
      printf "wall %.2f s, peak memory %.1f MB = %.2f x the scenario file\n", w, p / 1e6, p / s }'
    if [[ $trace == off ]]; then
      # The same scenario through a pipe, read as it comes (never whole
      # first), and a device that is no JSON, refused at its first byte.
      cat "$scenario" | /usr/bin/time -v "$cli" run /dev/stdin --output "$work/results.csv" --timings \
        --jobs "$(nproc)" 2>"$work/pipe.log" >/dev/null
      /usr/bin/time -v "$cli" run /dev/zero --output "$work/results.csv" 2>"$work/zero.log" >/dev/null || true
      awk -v r="$(timing 'read and check' "$work/pipe.log")" -v w="$(wall_s "$work/pipe.log")" \
        -v p="$(peak_kb "$work/pipe.log")" -v zw="$(wall_s "$work/zero.log")" -v zp="$(peak_kb "$work/zero.log")" 'BEGIN {
        printf "through a pipe: read and check %.3f s, wall %.2f s, peak memory %.1f MB\n", r, w, p * 1024 / 1e6
        printf "dorva run /dev/zero refused: wall %.2f s, peak memory %.1f MB\n", zw, zp * 1024 / 1e6 }'
      rm -f "$work/pipe.log" "$work/zero.log"
    fi
    if [[ $trace == on ]]; then
      tsize=$(stat -c %s "$work/trace.txt")
      calls_s=$(timing calls "$work/run.log")
      rm -f "$work/trace.txt" "$work/results.csv"
      # The same number of bytes written sequentially in 8 MiB blocks,
      # through the page cache like the trace (no fsync in either); the
      # best of three, so that the ratio errs against the trace.
      blocks=$(((tsize + (8 << 20) - 1) / (8 << 20)))
      best=
      for _ in 1 2 3; do
        t0=$(now)
        dd if=/dev/zero of="$work/write-test.bin" bs=8M count="$blocks" status=none
        t1=$(now)
        rm -f "$work/write-test.bin"
        best=$(awk -v a="$best" -v d="$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { print t1 - t0 }')" \
          'BEGIN { print (a == "" || d < a) ? d : a }')
      done
      awk -v b="$tsize" -v c="$calls_s" -v d="$best" -v bb="$((blocks * (8 << 20)))" 'BEGIN {
        trace = b / c / 1e6; seq = bb / d / 1e6
        printf "trace %.1f MB produced during the calls: %.0f MB/s (calculation and formatting included)\n", b / 1e6, trace
        printf "sequential write of %.1f MB: %.0f MB/s; trace produced / sequential = %.2f\n", bb / 1e6, seq, trace / seq }'
      # The writing of the trace alone: the same run again under strace,
      # adding up the time of each write into the trace file. The trace
      # goes to a directory of its own, so that whatever temporary name the
      # runner writes it under, the writes into a file of that directory
      # (strace -y shows each descriptor's path) are the trace's.
      if command -v strace >/dev/null; then
        tdir=$work/strace-trace
        rm -rf "$tdir" "$work"/strace.log.*
        mkdir -p "$tdir"
        sargs=(run "$scenario" --output "$work/results.csv" --timings --trace "$tdir/trace.txt")
        strace -ff -y -T -e trace=write,writev,pwrite64 -o "$work/strace.log" "$cli" "${sargs[@]}" >/dev/null 2>&1
        cat "$work"/strace.log.* | grep -F "<$(cd "$tdir" && pwd -P)/" |
          sed -nE 's/.*= ([0-9]+) <([0-9.]+)>$/\1 \2/p' |
          awk -v d="$best" -v bb="$((blocks * (8 << 20)))" -v size="$tsize" '{ b += $1; t += $2 } END {
            if (b != size) printf "strace: %d bytes seen written into the trace, not %d\n", b, size
            else if (t > 0) printf "trace written in %d write calls, %.3f s: %.0f MB/s; trace written / sequential = %.2f\n",
              NR, t, b / t / 1e6, (b / t) / (bb / d) }' | tee "$work/strace.txt"
        ratio=$(awk '/^trace written/ { print $NF }' "$work/strace.txt")
        [[ -n $ratio && $n == "${sizes[-1]}" ]] &&
          figure "the trace" "$n loans traced: the trace's writes against a sequential write" ">= 0.5 x" "$ratio x" \
            "$(at_least "$ratio" 0.5)"
        rm -rf "$tdir" "$work"/strace.log.* "$work/strace.txt"
      fi
    fi
    rm -f "$work/results.csv" "$work/trace.txt" "$work/run.log"
  done
done

# The schedule over 12 periods of the largest scenario's loans, beside a run
# of the same loans from the file (with its CSV) on the same cores and jobs,
# measured just before it (the machine may be shared): on every core, on
# two (taskset) and on one thread.
if ((e2e)); then
  n=${sizes[-1]}
  scenario=$(generated "$n" off)
  echo
  echo "== dorva schedule, $n loans over 12 periods (CSV), beside dorva run of the same loans (best of $runs by wall time)"
  echo "   target: the schedule on every core <= 12 x the file run on every core"
  for case in "all $(nproc)" "2 2" "all 1"; do
    read -r cores jobs <<<"$case"
    prefix=()
    [[ $cores == 2 ]] && prefix=(taskset -c 0,1)
    best_run ${#prefix[@]} "${prefix[@]}" run "$scenario" --output "$work/results.csv" --jobs "$jobs"
    file_wall=$(wall_s "$work/run.log")
    best_run ${#prefix[@]} "${prefix[@]}" schedule "$scenario" --periods 12 --output "$work/schedule.csv" --jobs "$jobs"
    awk -v c="$cores" -v j="$jobs" -v w="$(wall_s "$work/run.log")" -v f="$file_wall" \
      -v p="$(($(peak_kb "$work/run.log") * 1024))" -v b="$(stat -c %s "$work/schedule.csv")" 'BEGIN {
      printf "%3s cores --jobs %-3s dorva run %5.2f s, dorva schedule %5.2f s = %5.2f x the run  peak %4.0f MB  CSV %.0f MB\n",
        c, j, f, w, w / f, p / 1e6, b / 1e6 }'
    if [[ $cores == all && $jobs != 1 ]]; then
      ratio=$(awk -v w="$(wall_s "$work/run.log")" -v f="$file_wall" 'BEGIN { printf "%.2f", w / f }')
      schedule_target=$(printf '%-58s %-44s %-22s %s' "schedule of $n loans over 12 periods, every core" \
        "$(wall_s "$work/run.log") s = $ratio x the file run ($file_wall s)" "<= 12 x" \
        "$(awk -v r="$ratio" 'BEGIN { print (r <= 12) ? "met" : "missed" }')")
      figure "the schedule" "$n loans over 12 periods, every core" "<= 12 x the file run" \
        "$(wall_s "$work/run.log") s = $ratio x the file run ($file_wall s)" "$(at_most "$ratio" 12)"
    fi
  done
  rm -f "$work/results.csv" "$work/schedule.csv" "$work/run.log"
fi

((store)) || exit 0

# --- the store ---------------------------------------------------------------
# The targets of the store, each printed beside its target and beside the
# file run of the same loans measured in this invocation, and gathered in
# one table at the end. The generator's scenario and its traced twin (trace
# off / on), each imported into SQLite and into PostgreSQL (a server of the
# script's own, started and stopped as the tests do, tuned for bulk loads as
# printed below); each period settled from each store, best of $runs by wall
# time, each run on a fresh copy of the imported store, with the store's
# disk use sampled every 50 ms during the run; the period read from each
# beside the JSON reader; and one employee's rows through the documented
# view in a store of 12 settled periods of 100 thousand loans.
n=1000000
((quick)) && n=100000
scenario=$(generated "$n" off)
traced=$(generated "$n" on)
period=2026-06-01
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
pg_dir=$(mktemp -d /tmp/dorva-bench-pg-XXXXXX)
chown postgres "$pg_dir"
stop_server() {
  [[ -f $pg_dir/data/postmaster.pid ]] &&
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null
  rm -rf "$pg_dir" "$work"/store-*.db* "$work"/store-*.csv "$work"/store-*.txt "$work"/disk.* "$work"/*.log
  remove_generated
}
trap 'stop_server; write_figures' EXIT
# A server tuned as one is for bulk loads: a quarter of the memory (at most
# 4 GiB) for its buffers, WAL enough that no checkpoint is forced during a
# run, WAL pages compressed; durability as shipped (fsync, synchronous
# commit and full-page writes on, WAL for replicas).
shared_mb=$(awk '/^MemTotal:/ { m = int($2 / 1024 / 4); print (m > 4096 ? 4096 : m) }' /proc/meminfo)
pg_settings="-c shared_buffers=${shared_mb}MB -c max_wal_size=16GB -c checkpoint_timeout=30min -c wal_buffers=64MB"
pg_settings+=" -c maintenance_work_mem=1GB -c wal_compression=lz4"
runuser -u postgres -- "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust >/dev/null
runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/data/server.log" -w \
  -o "-k $pg_dir -c listen_addresses= $pg_settings" start >/dev/null
pg_uri() { echo "postgresql:///$1?host=$pg_dir&user=postgres"; }
psql_do() { runuser -u postgres -- "$pg_bin/psql" -X -q -h "$pg_dir" -d "$1" -At "${@:2}"; }
pg_size() { psql_do postgres -c "SELECT pg_database_size('$1')"; }
for db in payroll_imported payroll_traced payroll_12; do runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" "$db"; done

# The table at the end: one line a target.
summary=()
# "label  figure  target  verdict": the verdict from `met` (1 or 0).
add_target() {
  summary+=("$(printf '%-58s %-44s %-22s %s' "$1" "$2" "$3" "$( (($4)) && echo met || echo missed)")")
  figure "the store" "$1" "$3" "$2" "$4"
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }

echo
echo "== the store: $n loans ($(mb "$(stat -c %s "$scenario")") MB of scenario), --jobs $(nproc)"
echo "   PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') started with: $pg_settings"
echo "   (fsync, synchronous_commit, full_page_writes and wal_level as shipped); SQLite $(sqlite3 --version | cut -d' ' -f1) as Debian ships it"
# One timed command: "label  wall W s  peak P MB" and its log in $work/cmd.log.
timed() {
  local label=$1
  shift
  /usr/bin/time -v "$@" 2>"$work/cmd.log" >/dev/null
  awk -v l="$label" -v w="$(wall_s "$work/cmd.log")" -v p="$(($(peak_kb "$work/cmd.log") * 1024))" \
    'BEGIN { printf "%-34s wall %6.2f s  peak %6.0f MB\n", l, w, p / 1e6 }'
}
echo
echo "-- importing (targets: SQLite <= 1.5 s, PostgreSQL <= 2.5 s)"
# The peak memory of an import: the scenario is read whole and checked
# before any of it is written.
import_peak() {
  local peak
  peak=$(($(peak_kb "$work/cmd.log") * 1024))
  figure "the store" "peak memory importing $n loans into $1" "" \
    "$(awk -v p="$peak" -v s="$(stat -c %s "$scenario")" 'BEGIN { printf "%.0f MB = %.2f x the file", p / 1e6, p / s }')"
}
timed "import into SQLite" "$cli" import "$scenario" "$work/store-imported.db"
import_sqlite=$(wall_s "$work/cmd.log")
import_peak SQLite
timed "import into PostgreSQL" "$cli" import "$scenario" "$(pg_uri payroll_imported)"
import_pg=$(wall_s "$work/cmd.log")
import_peak PostgreSQL
timed "import traced into SQLite" "$cli" import "$traced" "$work/store-traced.db"
timed "import traced into PostgreSQL" "$cli" import "$traced" "$(pg_uri payroll_traced)"
echo "   SQLite file $(mb "$(stat -c %s "$work/store-imported.db")") MB;" \
  "PostgreSQL database $(mb "$(pg_size payroll_imported)") MB"
# The floor beside each store figure: the same rows written into the same
# schema by a minimal writer (bench/store_floor.c), timed from its first
# row to its commit; "floor S s" below and in the table.
floor=$build/bench/dorva_store_floor
loan_tables=(schema_version period concept variable loan setting row_slot withdrawn)
run_tables=(run call call_row trace_block)
floor_s() { awk '{ print $1 }'; }
rm -f "$work"/store-floor.db*
floor_sqlite=$("$floor" sqlite "$work/store-imported.db" "$work/store-floor.db" "${loan_tables[@]}" | floor_s)
runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" floor_import
runuser -u postgres -- "$pg_bin/pg_dump" -h "$pg_dir" -s payroll_imported | psql_do floor_import >/dev/null
floor_pg=$("$floor" postgres "$(pg_uri payroll_imported)" "$(pg_uri floor_import)" "${loan_tables[@]}" | floor_s)
runuser -u postgres -- "$pg_bin/dropdb" -h "$pg_dir" floor_import
rm -f "$work"/store-floor.db*
echo "   the floor (the same rows, same schema, a minimal writer): SQLite $floor_sqlite s, PostgreSQL $floor_pg s"
add_target "import $n loans into SQLite" "$import_sqlite s (floor $floor_sqlite s)" "<= 1.5 s" "$(le "$import_sqlite" 1.5)"
add_target "import $n loans into PostgreSQL" "$import_pg s (floor $floor_pg s)" "<= 2.5 s" "$(le "$import_pg" 2.5)"

echo
echo "-- reading the period (medians of 3; BM_ReadScenario reads and checks the file)"
DORVA_BENCH_SCENARIO=$scenario "$build/bench/dorva_read_bench" --benchmark_filter="BM_ReadScenario/jobs:$(nproc)/" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/'
DORVA_BENCH_SQLITE=$work/store-imported.db DORVA_BENCH_POSTGRES=$(pg_uri payroll_imported) DORVA_BENCH_PERIOD=$period \
  "$build/bench/dorva_store_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/'

echo
echo "-- settling the period (best of $runs by wall time; dorva's own split from --timings; disk use sampled every 50 ms)"
settle_line() {
  awk -v l="$1" -v w="$(wall_s "$work/run.log")" -v p="$(($(peak_kb "$work/run.log") * 1024))" -v b="$2" \
    -v r="$(timing 'read and check' "$work/run.log")" -v c="$(timing calls "$work/run.log")" \
    -v o="$(timing 'write outputs' "$work/run.log")" 'BEGIN {
    printf "%-30s wall %6.2f s = %5.2f x the file run  (read %.3f s, calls %.3f s, writing %.3f s)  peak %5.0f MB\n",
      l, w, (b > 0 ? w / b : 1), r, c, o, p / 1e6 }'
}
best_run 0 run "$scenario" --output "$work/store-file.csv" --timings
file_off=$(wall_s "$work/run.log")
settle_line "dorva run file.json" "$file_off"
best_run 0 run "$traced" --output "$work/store-file-traced.csv" --trace "$work/store-file-trace.txt" --timings
file_on=$(wall_s "$work/run.log")
settle_line "dorva run traced.json --trace" "$file_on"
trace_bytes=$(stat -c %s "$work/store-file-trace.txt")
t0=$(now)
ztrace=$(zstd -1 -T0 -c "$work/store-file-trace.txt" | wc -c)
t1=$(now)
echo "   the trace: $(mb "$trace_bytes") MB, $(mb "$ztrace") MB with zstd -1 on every core" \
  "($(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s)"

# The bytes of the paths that exist among those given.
disk_use() { { du -sb "$@" 2>/dev/null || true; } | awk '{ t += $1 } END { printf "%.0f\n", t }'; }
# The store's disk use while a command runs: the largest total of the
# paths (files or directories) seen, every 50 ms, into $work/disk.peak.
sample_disk() {
  local max=0 s
  while [[ -f $work/disk.sampling ]]; do
    s=$(disk_use "$@")
    ((s > max)) && max=$s
    sleep 0.05
  done
  echo "$max" >"$work/disk.peak"
}
# Settles a fresh copy of an imported store $runs times, keeping the
# fastest run's log in $work/run.log and its sizes: before (the copy),
# after (the store once the command is done) and peak (the most the
# store's files took during the run: SQLite's file, WAL and shared memory;
# for PostgreSQL the copy's size plus the growth of the data directory,
# WAL included).
fresh_best() {
  local kind=$1 from=$2 out=$3
  rm -f "$work/best.log"
  for ((r = 0; r < runs; ++r)); do
    local target before base paths
    if [[ $kind == sqlite ]]; then
      rm -f "$work"/store-run.db*
      cp "$work/$from" "$work/store-run.db"
      sync "$work/store-run.db"
      target=$work/store-run.db
      before=$(stat -c %s "$target")
      base=0
      paths=("$target" "$target-wal" "$target-shm")
    else
      runuser -u postgres -- "$pg_bin/dropdb" -h "$pg_dir" --if-exists payroll_run 2>/dev/null
      runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" -T "$from" payroll_run
      psql_do postgres -c CHECKPOINT
      target=$(pg_uri payroll_run)
      before=$(pg_size payroll_run)
      paths=("$pg_dir/data")
      base=$(du -sb "$pg_dir/data" | awk '{ print $1 }')
    fi
    touch "$work/disk.sampling"
    sample_disk "${paths[@]}" &
    local sampler=$!
    /usr/bin/time -v "$cli" run "$target" --output "$work/store-$kind.csv" --timings 2>"$work/try.log" >/dev/null
    rm -f "$work/disk.sampling"
    wait "$sampler"
    local after peak
    if [[ $kind == sqlite ]]; then
      after=$(disk_use "${paths[@]}")
      peak=$(cat "$work/disk.peak")
    else
      after=$(pg_size payroll_run)
      peak=$((before + $(cat "$work/disk.peak") - base))
    fi
    ((peak > after)) || peak=$after
    if [[ ! -f $work/best.log ]] ||
       awk -v a="$(wall_s "$work/try.log")" -v b="$(wall_s "$work/best.log")" 'BEGIN { exit !(a < b) }'; then
      mv "$work/try.log" "$work/best.log"
      echo "$before $after $peak" >"$work/best.sizes"
    fi
  done
  mv "$work/best.log" "$work/run.log"
  read -r size_before size_after size_peak <"$work/best.sizes"
  cmp -s "$work/$out" "$work/store-$kind.csv" || echo "   the rows from $kind differ from the file's!"
}
size_line() {
  awk -v b="$size_before" -v a="$size_after" -v p="$size_peak" 'BEGIN {
    printf "   store %.1f MB before, %.1f MB after (+%.1f MB); disk use at its peak %.1f MB = %.2f x the store after\n",
      b / 1e6, a / 1e6, (a - b) / 1e6, p / 1e6, p / a }'
}
declare -A grown settled peak_ratio floor_run floor_peak
# The floor of a run: the rows the run just wrote, written by the minimal
# writer into a fresh copy of the imported store, with its disk use sampled
# as the run's.
floor_of_run() {
  local kind=$1 from=$2 trace=$3
  if [[ $kind == sqlite ]]; then
    rm -f "$work"/store-floor.db*
    cp "$work/$from" "$work/store-floor.db"
    sync "$work/store-floor.db"
    touch "$work/disk.sampling"
    sample_disk "$work/store-floor.db" "$work/store-floor.db-wal" "$work/store-floor.db-shm" &
    local sampler=$!
    floor_run[$kind.$trace]=$("$floor" sqlite "$work/store-run.db" "$work/store-floor.db" "${run_tables[@]}" | floor_s)
    rm -f "$work/disk.sampling"
    wait "$sampler"
    floor_peak[$kind.$trace]=$(awk -v p="$(cat "$work/disk.peak")" -v a="$(disk_use "$work"/store-floor.db*)" \
      'BEGIN { printf "%.2f", (p > a ? p : a) / a }')
    rm -f "$work"/store-floor.db*
  else
    runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" -T "$from" floor_run
    floor_run[$kind.$trace]=$("$floor" postgres "$(pg_uri payroll_run)" "$(pg_uri floor_run)" "${run_tables[@]}" | floor_s)
    runuser -u postgres -- "$pg_bin/dropdb" -h "$pg_dir" floor_run
  fi
  local peak=${floor_peak[$kind.$trace]:-}
  echo "   the floor (the run's rows by a minimal writer): ${floor_run[$kind.$trace]} s${peak:+; peak disk $peak x the store after}"
}
# One employee's rows of a PostgreSQL database through the documented view
# result_rows, the query alone timed by psql's \timing: the median of 5 in ms.
pg_employee_ms() {
  local query="SELECT * FROM result_rows WHERE employee = '$2';"
  (printf '%s\n' '\timing on'; for _ in 1 2 3 4 5; do echo "$query"; done) | psql_do "$1" |
    sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[3] }'
}
employee_n=$(grep -o '"EMPLEADO": "[^"]*"' "$scenario" | sed -n "$((n / 2))p" | cut -d'"' -f4)
for kind in sqlite postgres; do
  for trace in off on; do
    if [[ $trace == off ]]; then
      from=store-imported.db base_wall=$file_off csv=store-file.csv
      [[ $kind == postgres ]] && from=payroll_imported
    else
      from=store-traced.db base_wall=$file_on csv=store-file-traced.csv
      [[ $kind == postgres ]] && from=payroll_traced
    fi
    fresh_best "$kind" "$from" "$csv"
    settle_line "dorva run STORE ($kind, trace $trace)" "$base_wall"
    size_line
    settled[$kind.$trace]=$(wall_s "$work/run.log")
    grown[$kind.$trace]=$((size_after - size_before))
    peak_ratio[$kind.$trace]=$(awk -v p="$size_peak" -v a="$size_after" 'BEGIN { printf "%.2f", p / a }')
    if [[ $kind.$trace == postgres.off ]]; then
      # The store as its import and first run leave it, before autovacuum
      # has come round (a fresh server waits a minute): the statistics are
      # those dorva's commits made.
      first_query=$(pg_employee_ms payroll_run "$employee_n")
      echo "   one employee's rows ($employee_n) right after: $first_query ms (median of 5, psql \\timing)"
    fi
    floor_of_run "$kind" "$from" "$trace"
    if [[ $trace == on ]]; then
      # The trace the store kept, given back by the command.
      if [[ $kind == sqlite ]]; then show_from=$work/store-run.db; else show_from=$(pg_uri payroll_run); fi
      "$cli" show "$show_from" --output /dev/null --trace "$work/store-trace.txt" 2>/dev/null &&
        cmp -s "$work/store-trace.txt" "$work/store-file-trace.txt" ||
        echo "   the trace from $kind differs from the file's!"
      rm -f "$work/store-trace.txt"
    fi
  done
done
for kind in sqlite postgres; do
  name=SQLite limit=0.8 times=4 limit_on=2.0
  [[ $kind == postgres ]] && name=PostgreSQL limit=1.5 times=8 limit_on=4.5
  w=${settled[$kind.off]}
  x=$(awk -v w="$w" -v f="$file_off" 'BEGIN { printf "%.2f", w / f }')
  add_target "settle $n loans from $name, trace off" "$w s = $x x the file run ($file_off s; floor ${floor_run[$kind.off]} s)" \
    "<= $limit s and <= $times x" "$(($(le "$w" "$limit") && $(le "$x" "$times")))"
  w=${settled[$kind.on]}
  add_target "settle $n loans from $name, trace on" \
    "$w s = $(awk -v w="$w" -v f="$file_on" 'BEGIN { printf "%.2f", w / f }') x the file run ($file_on s)" \
    "<= $limit_on s" "$(le "$w" "$limit_on")"
  g=$(awk -v a="${grown[$kind.on]}" -v b="${grown[$kind.off]}" -v z="$ztrace" 'BEGIN { printf "%.2f", (a - b) / z }')
  add_target "$name store growth of the trace / trace with zstd -1" \
    "$(mb "$((grown[$kind.on] - grown[$kind.off]))") MB / $(mb "$ztrace") MB = $g" "<= 1.3" "$(le "$g" 1.3)"
  add_target "$name peak disk use / store after, trace on" \
    "${peak_ratio[$kind.on]}${floor_peak[$kind.on]:+ (floor ${floor_peak[$kind.on]})}" "<= 1.3" \
    "$(le "${peak_ratio[$kind.on]}" 1.3)"
done

# One employee's rows in a store of 12 settled periods of 100 thousand
# loans, through the documented view result_rows: the query alone, timed by
# each database's shell (sqlite3 .timer, psql \timing), median of 5.
n12=100000
s12=$(generated "$n12" off)
employee=$(grep -o '"EMPLEADO": "[^"]*"' "$s12" | sed -n "$((n12 / 2))p" | cut -d'"' -f4)
"$cli" import "$s12" "$work/store-12.db" 2>/dev/null
"$cli" import "$s12" "$(pg_uri payroll_12)" 2>/dev/null
for store12 in "$work/store-12.db" "$(pg_uri payroll_12)"; do
  "$cli" run "$store12" --output /dev/null 2>/dev/null
  for _ in $(seq 11); do "$cli" run "$store12" --next --output /dev/null 2>/dev/null; done
done
query="SELECT * FROM result_rows WHERE employee = '$employee';"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
q_sqlite=$( (echo ".timer on"; for _ in 1 2 3 4 5; do echo "$query"; done) | sqlite3 "$work/store-12.db" |
  sed -n 's/^Run Time: real \([0-9.]*\).*/\1/p' | median | awk '{ printf "%.2f", $1 * 1000 }')
# As the runs leave the database (with the statistics their commits made,
# autovacuum perhaps not come round yet: a fresh server waits a minute),
# then after an ANALYZE of every table, as autovacuum leaves it.
q_pg_fresh=$(pg_employee_ms payroll_12 "$employee")
psql_do payroll_12 -c ANALYZE
q_pg=$(pg_employee_ms payroll_12 "$employee")
rows12=$(sqlite3 "$work/store-12.db" "SELECT count(*) FROM result_rows WHERE employee = '$employee'")
echo
echo "-- one employee's rows ($employee, $rows12 rows) in a store of 12 settled periods of $n12 loans, through result_rows"
echo "   (target: under 5 ms on both; median of 5 queries)"
# The sqlite3 shell times to the millisecond.
shown_sqlite="$q_sqlite ms"
[[ $q_sqlite == 0.00 ]] && shown_sqlite="under 1 ms (the shell's resolution)"
echo "SQLite     $shown_sqlite"
echo "PostgreSQL $q_pg_fresh ms as the runs leave it, $q_pg ms after an ANALYZE of every table"
add_target "one employee's rows, 12 periods of $n12, SQLite" "$shown_sqlite" "< 5 ms" "$(le "$q_sqlite" 4.999)"
add_target "one employee's rows, 12 periods of $n12, PostgreSQL" \
  "$q_pg_fresh ms as the runs leave it ($q_pg ms analyzed)" "< 5 ms" \
  "$(($(le "$q_pg_fresh" 4.999) && $(le "$q_pg" 4.999)))"
add_target "one employee's rows, $n loans just imported and settled, PostgreSQL" "$first_query ms" "< 5 ms" \
  "$(le "$first_query" 4.999)"
[[ -n ${schedule_target:-} ]] && summary+=("$schedule_target")

echo
echo "== the store's targets (this invocation: $(date -u +%Y-%m-%dT%H:%MZ), load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-58s %-44s %-22s %s\n' "what" "measured" "target" ""
printf '%s\n' "${summary[@]}"
rm -f "$work/run.log" "$work/cmd.log" "$work/try.log"

# The run report of the 1M-loan run: its page, its cost, and the filter in
# headless Chromium (its own script; it exits 1 on a missed target, which
# this one reports and goes past).
scripts/bench-report.sh || echo "   (bench-report.sh: a target missed, above)"
write_figures
