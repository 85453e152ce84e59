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
# with --quick), trace off, imported into SQLite and into PostgreSQL (a
# server of the script's own, started and stopped as the tests do), each
# period read beside the JSON reader, and settled from each beside a run
# of the file.
#
#   scripts/bench.sh [--quick] [--no-calls] [--no-e2e] [--no-store] [--runs=N]
#
# --quick runs 100 thousand loans only; each run of dorva run is played N
# times (3 by default) and the fastest kept. Scenarios, outputs and the write
# test go to $DORVA_BENCH_DIR (default build/bench/e2e) and are removed
# afterwards; 1 million loans need about 2.5 GB there while they run.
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
build_bench dorva_call_bench dorva_host_bench dorva_guard_bench dorva_read_bench dorva_scenario_gen dorva_cli \
  dorva_store_bench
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
    awk '/_median/ || /^Benchmark/ || /^---/'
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
    "$work/host.txt" | sort -n -k2
  rm -f "$work/host.txt"

  echo
  echo "== the wait of a call on the shared queue, by threads: each call of the shared-queue benchmark timed"
  echo "   (one run of 1 s each; a call takes about 0.2 us alone, the rest is waiting; load: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/bench/dorva_host_bench" --benchmark_filter=Waits --benchmark_min_time=1 2>/dev/null |
    awk 'function us(v,  m) { m = 1; if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; sub(/[kM]$/, "", v); return v * m }
      /^BM_ModuleDueSharedQueueWaits/ {
        t = $1; sub(/.*threads:/, "", t)
        for (i = 1; i <= NF; ++i) if ($i ~ /=/) { split($i, kv, "="); c[kv[1]] = us(kv[2]) }
        printf "threads %2d: per call median %s us, 99.9th percentile %s us, worst %s us\n", t,
          c["call_p50_us"], c["call_p999_us"], c["call_max_us"] }'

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
jobs_sweep() {
  local scenario=$1 size=$2 n=$3 cores
  cores=$(nproc)
  echo
  echo "== reading and checking $n loans ($(mb "$size") MB), beside simdjson's DOM parser on the same file"
  echo "   targets: all cores <= 0.15 s; one core no slower than simdjson's DOM parser"
  DORVA_BENCH_SCENARIO=$scenario "$build/bench/dorva_read_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ || /^Benchmark/ || /^---/'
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
  done
  rm -f "$work/results.csv" "$work/run.log"
}

sizes=(100000 1000000)
((quick)) && sizes=(100000)
cli="$build/cli/dorva"
gen="$build/bench/dorva_scenario_gen"

((e2e)) || sizes=()
for n in "${sizes[@]}"; do
  for trace in off on; do
    scenario="$work/scenario-$n-$trace.json"
    if [[ $trace == on ]]; then "$gen" --loans "$n" --trace --output "$scenario"; else "$gen" --loans "$n" --output "$scenario"; fi
    size=$(stat -c %s "$scenario")
    if [[ $trace == off && $n == "${sizes[-1]}" ]]; then
      jobs_sweep "$scenario" "$size" "$n"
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
              NR, t, b / t / 1e6, (b / t) / (bb / d) }'
        rm -rf "$tdir" "$work"/strace.log.*
      fi
    fi
    rm -f "$scenario" "$work/results.csv" "$work/trace.txt" "$work/run.log"
  done
done

# The schedule over 12 periods of the largest scenario's loans, beside a run
# of the same loans from the file (with its CSV) on the same cores and jobs,
# measured just before it (the machine may be shared): on every core, on
# two (taskset) and on one thread.
if ((e2e)); then
  n=${sizes[-1]}
  scenario="$work/schedule-$n.json"
  "$gen" --loans "$n" --output "$scenario"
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
  done
  rm -f "$scenario" "$work/results.csv" "$work/schedule.csv" "$work/run.log"
fi

((store)) || exit 0

# --- the store ---------------------------------------------------------------
# One scenario, trace off, on every core: the file run, the import into each
# store, the period read from each beside the JSON reader (Google
# Benchmark, one process after the other), and the period settled from
# each (rows, facts and run record stored) beside the file run, each run on
# a fresh copy of the imported store, best of $runs by wall time.
n=1000000
((quick)) && n=100000
scenario="$work/store-$n.json"
"$gen" --loans "$n" --output "$scenario"
period=2026-06-01
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
pg_dir=$(mktemp -d /tmp/dorva-bench-pg-XXXXXX)
chown postgres "$pg_dir"
stop_server() {
  [[ -f $pg_dir/data/postmaster.pid ]] &&
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null
  rm -rf "$pg_dir" "$work"/store-*.db* "$work"/store-*.csv "$scenario"
}
trap stop_server EXIT
runuser -u postgres -- "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust >/dev/null
runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/data/server.log" -w \
  -o "-k $pg_dir -c listen_addresses= -c max_wal_size=4GB" start >/dev/null
pg_uri() { echo "postgresql:///$1?host=$pg_dir&user=postgres"; }
runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" payroll_imported

echo
echo "== the store: $n loans ($(mb "$(stat -c %s "$scenario")") MB of scenario), trace off, --jobs $(nproc)"
echo "   targets: reading a period from the store faster than reading and checking the file;"
echo "   settling from the store (rows and run record stored) <= 1.5 x a file run; peak memory bounded"
# One timed command: "label  wall W s  peak P MB" and its log in $work/cmd.log.
timed() {
  local label=$1
  shift
  /usr/bin/time -v "$@" 2>"$work/cmd.log" >/dev/null
  awk -v l="$label" -v w="$(wall_s "$work/cmd.log")" -v p="$(($(peak_kb "$work/cmd.log") * 1024))" \
    'BEGIN { printf "%-34s wall %6.2f s  peak %6.0f MB\n", l, w, p / 1e6 }'
}
timed "import into SQLite" "$cli" import "$scenario" "$work/store-imported.db"
timed "import into PostgreSQL" "$cli" import "$scenario" "$(pg_uri payroll_imported)"
echo "   SQLite file $(mb "$(stat -c %s "$work/store-imported.db")") MB"

echo
echo "-- reading the period (medians of 3; BM_ReadScenario reads and checks the file)"
DORVA_BENCH_SCENARIO=$scenario "$build/bench/dorva_read_bench" --benchmark_filter="BM_ReadScenario/jobs:$(nproc)/" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/'
DORVA_BENCH_SQLITE=$work/store-imported.db DORVA_BENCH_POSTGRES=$(pg_uri payroll_imported) DORVA_BENCH_PERIOD=$period \
  "$build/bench/dorva_store_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/'

echo
echo "-- settling the period (best of $runs by wall time; dorva's own split from --timings)"
settle_line() {
  awk -v l="$1" -v w="$(wall_s "$work/run.log")" -v p="$(($(peak_kb "$work/run.log") * 1024))" -v b="$2" \
    -v r="$(timing 'read and check' "$work/run.log")" -v c="$(timing calls "$work/run.log")" \
    -v o="$(timing 'write outputs' "$work/run.log")" 'BEGIN {
    printf "%-22s wall %6.2f s = %5.2f x the file run  (read %.3f s, calls %.3f s, writing %.3f s)  peak %5.0f MB\n",
      l, w, (b > 0 ? w / b : 1), r, c, o, p / 1e6 }'
}
best_run 0 run "$scenario" --output "$work/store-file.csv" --timings
file_wall=$(wall_s "$work/run.log")
settle_line "dorva run file.json" "$file_wall"
# A fresh copy of the imported store before each run, outside the time.
fresh_best() {
  local kind=$1
  rm -f "$work/best.log"
  for ((r = 0; r < runs; ++r)); do
    local target
    if [[ $kind == sqlite ]]; then
      rm -f "$work"/store-run.db*
      cp "$work/store-imported.db" "$work/store-run.db"
      target=$work/store-run.db
    else
      runuser -u postgres -- "$pg_bin/dropdb" -h "$pg_dir" --if-exists payroll_run 2>/dev/null
      runuser -u postgres -- "$pg_bin/createdb" -h "$pg_dir" -T payroll_imported payroll_run
      target=$(pg_uri payroll_run)
    fi
    /usr/bin/time -v "$cli" run "$target" --output "$work/store-$kind.csv" --timings 2>"$work/try.log" >/dev/null
    if [[ ! -f $work/best.log ]] ||
       awk -v a="$(wall_s "$work/try.log")" -v b="$(wall_s "$work/best.log")" 'BEGIN { exit !(a < b) }'; then
      mv "$work/try.log" "$work/best.log"
    fi
  done
  mv "$work/best.log" "$work/run.log"
  cmp -s "$work/store-file.csv" "$work/store-$kind.csv" || echo "   the rows from $kind differ from the file's!"
}
fresh_best sqlite
settle_line "dorva run store.db" "$file_wall"
fresh_best postgres
settle_line "dorva run postgresql://" "$file_wall"
rm -f "$work/run.log" "$work/cmd.log" "$work/try.log"
