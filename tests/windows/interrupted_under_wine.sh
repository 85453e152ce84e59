#!/usr/bin/env bash
# dorva.exe interrupted by Ctrl-C while it runs: the console's handler
# removes the temporary files, puts nothing in place and ends the run with
# 130. Wine turns a SIGINT of the program's process into the Ctrl-C event of
# its console, as a terminal's Ctrl-C does; GenerateConsoleCtrlEvent from
# another Windows program is not delivered by Wine 8, and a Ctrl-Break
# cannot be generated there at all. The run writes its results to a file
# (through a temporary file beside it) and its trace to a pipe that is
# never read, so it is caught in the middle of its calls.
# Usage: interrupted_under_wine.sh DORVA_EXE LINUX_BUILD SOURCE_DIR WORKDIR
set -euo pipefail
exe=$1 linux=$2 src=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$linux/bench/dorva_scenario_gen" --loans 20000 --seed 5 --trace --output scenario.json
mkfifo trace.fifo
exec 3<>trace.fifo  # a reader that never reads: the trace fills the pipe and waits
"$src/scripts/wine.sh" "$exe" run scenario.json --output results.csv --trace trace.fifo &
pid=$!
for _ in $(seq 1200); do  # up to a minute: a loaded machine starts Wine slowly
  compgen -G ".results.csv.dorva-*" >/dev/null && break
  sleep 0.05
done
sleep 1  # well into the calls, waiting on the full pipe
fail=0
if ! compgen -G ".results.csv.dorva-*" >/dev/null; then
  echo "FAIL: the run never opened its results' temporary file" >&2
  fail=1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the run ended before it was interrupted" >&2
  fail=1
fi
kill -INT "$pid"
status=0
wait "$pid" || status=$?
exec 3>&-
[[ $status -eq 130 ]] || { echo "FAIL: exit status $status, expected 130" >&2; fail=1; }
[[ ! -e results.csv ]] || { echo "FAIL: results.csv was put in place" >&2; fail=1; }
if compgen -G ".results.csv.dorva-*" >/dev/null; then
  echo "FAIL: a temporary file was left behind" >&2
  fail=1
fi
exit $fail
