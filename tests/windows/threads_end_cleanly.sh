#!/usr/bin/env bash
# dorva.exe settling on several threads under Wine with the heap checked
# (freed blocks filled with a pattern): the outputs are the Linux build's
# for every number of threads, and no worker thread's exit frees memory
# through storage already freed. The mingw runtime frees a thread's
# emulated thread-local storage before the destructors of its thread-local
# objects run, so a thread-local object that owns memory frees a pointer
# read from freed storage, which faults now and then; heap checking turns
# that into a warning on every run.
# Usage: threads_end_cleanly.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR WORKDIR
set -euo pipefail
win=$1 linux=$2 src=$3 work=$4
exe="$win/dorva.exe"
dorva="$linux/cli/dorva"
gen="$linux/bench/dorva_scenario_gen"
for f in "$dorva" "$gen"; do
  [[ -x $f ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail=0
problem() {
  echo "FAIL: $*" >&2
  fail=1
}

"$gen" --loans 10000 --seed 5 --trace --output generated.json
"$dorva" run generated.json --output linux.csv --trace linux.trace --loans-out linux.after --jobs 1
for jobs in 2 4 8; do
  got=0
  DORVA_WINE_DEBUG=warn+heap "$src/scripts/wine.sh" "$exe" run generated.json --output "win-$jobs.csv" \
    --trace "win-$jobs.trace" --loans-out "win-$jobs.after" --jobs "$jobs" 2>"win-$jobs.err" || got=$?
  [[ $got -eq 0 ]] || problem "--jobs $jobs: dorva.exe exit status $got"
  for kind in csv trace after; do
    cmp "linux.$kind" "win-$jobs.$kind" || problem "--jobs $jobs: the $kind output differs"
  done
  if grep -q ':heap:' "win-$jobs.err"; then
    problem "--jobs $jobs: the heap check found $(grep -c ':heap:' "win-$jobs.err") faults: $(grep -m 3 ':heap:' "win-$jobs.err")"
  fi
done
exit $fail
