#!/bin/sh
# The example host in C against the library alone: its output is the one
# committed beside it, and its rows and trace are those `dorva run` gives
# for the same loans of the June example.
# Usage: host_c_test.sh HOST_C LIBRARY DORVA EXAMPLES_DIR WORK_DIR
set -eu
host=$1 library=$2 dorva=$3 examples=$4 work=$5
mkdir -p "$work"
"$host" "$library" >"$work/host-c.txt"
diff -u "$examples/host-c/expected-output.txt" "$work/host-c.txt"

"$dorva" run "$examples/payroll-june.json" --output "$work/june.csv" --trace "$work/june-trace.txt" >/dev/null
# The host's rows: from its header to the first empty line; its loans'
# rows in the run's output, in the same order.
sed -n '1,/^$/p' "$work/host-c.txt" | sed '/^$/d' >"$work/host-rows.csv"
loans=$(sed '1d' "$work/host-rows.csv" | cut -d, -f1 | sort -u | paste -sd'|' -)
{ head -n 1 "$work/june.csv"; grep -E "^($loans)," "$work/june.csv"; } >"$work/run-rows.csv"
diff -u "$work/run-rows.csv" "$work/host-rows.csv"
# The trace: the run's lines are those of its one traced loan, which the
# host settles too.
sed -n '/^# trace$/,/^$/p' "$work/host-c.txt" | sed '1d;/^$/d' >"$work/host-trace.txt"
diff -u "$work/june-trace.txt" "$work/host-trace.txt"
