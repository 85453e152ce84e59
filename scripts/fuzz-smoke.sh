#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time from its
# committed seed corpus. The seeds are copied to build/fuzz/corpus-work
# first, so a run never changes a committed file. A crash, a sanitizer
# report or a violated check fails the script; the input that caused it is
# kept in build/fuzz/artifacts/<target>/.
#
#   FUZZ_SECONDS  time per target (default 30)
#   FUZZ_JOBS     parallel workers per target (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

seconds=${FUZZ_SECONDS:-30}
workers=${FUZZ_JOBS:-1}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

targets=(dorva_fuzz scenario_fuzz loan_element_fuzz trace_block_fuzz)

status=0
for target in "${targets[@]}"; do
  bin=build/fuzz/fuzz/$target
  if [[ ! -x $bin ]]; then
    echo "fuzz-smoke: $bin missing" >&2
    status=1
    continue
  fi
  work=build/fuzz/corpus-work/$target
  artifacts=build/fuzz/artifacts/$target
  log=build/fuzz/logs/$target.log
  rm -rf "$work" "$artifacts"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  if [[ -d fuzz/corpus/$target ]]; then
    cp -R "fuzz/corpus/$target/." "$work/"
  fi

  echo "fuzz-smoke: $target for ${seconds}s ($workers worker(s)), log $log"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  if ((workers > 1)); then
    args+=(-fork="$workers")
  fi
  if ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$bin" "${args[@]}" "$work" >"$log" 2>&1; then
    # One process reports its total; fork mode its running count.
    runs=$(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [[ -n $runs ]] || runs=$(grep -a -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#' || true)
    echo "fuzz-smoke: $target ok: ${runs:-?} executions, corpus $(find "$work" -type f | wc -l) inputs"
  else
    echo "fuzz-smoke: $target FAILED; crashing input in $artifacts/, end of the log:" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
