#!/usr/bin/env bash
# The scenario generator against dorva run: the same seed gives the same
# bytes and another seed other bytes; dorva run accepts what it writes;
# and a few thousand loans already walk every road the benchmarks count
# on, as the results and the trace show.
#   check_scenario_gen.sh GENERATOR DORVA WORKDIR
set -euo pipefail
gen=$1 cli=$2 work=$3
mkdir -p "$work"
a="$work/gen-a.json" b="$work/gen-b.json" c="$work/gen-c.json"
"$gen" --loans 3000 --seed 7 --trace --output "$a"
"$gen" --loans 3000 --seed 7 --trace --output "$b"
"$gen" --loans 3000 --seed 8 --trace --output "$c"
cmp -s "$a" "$b" || { echo "same seed, different scenarios"; exit 1; }
if cmp -s "$a" "$c"; then echo "different seeds, same scenario"; exit 1; fi
"$cli" run "$a" --output "$work/gen.csv" --trace "$work/gen-trace.txt"

fail=0
need() {  # need WHAT FILE PATTERN
  if ! grep -qE -- "$3" "$2"; then
    echo "missing road: $1"
    fail=1
  fi
}
for concept in K001 K002 K003 KN01 I001 I002 I003 S001 S002; do
  need "rows under $concept" "$work/gen.csv" ",$concept,"
done
t="$work/gen-trace.txt"
need "an installment not due" "$t" "1-si se paga 0$"
need "an installment due through the date control" "$t" "1-si se paga 1$"
need "interest by days not generated" "$t" "Intereses No Generados"
need "interest by days generated" "$t" "^ DiaInt\\$ "
need "normal interest" "$t" "^Calcula Intereses Normal"
need "the 365.25-day year" "$t" " DiaAno\\$ 365\\.25 "
need "the 360-day year" "$t" " DiaAno\\$ 360 "
need "mode V" "$t" " MSP:Pag_Interes V "
need "a negative capital part" "$t" "^Calcula Capital .* CuotaK\\$ -"
need "a period end outside February" "$t" " DiasExc# 0 "
# --dense leaves out white space only: the same run, byte for byte.
d="$work/gen-d.json"
"$gen" --loans 3000 --seed 7 --trace --dense --output "$d"
if (($(stat -c %s "$d") >= $(stat -c %s "$a"))); then
  echo "--dense is not smaller"
  fail=1
fi
"$cli" run "$d" --output "$work/gen-d.csv" --trace "$work/gen-d-trace.txt" --jobs 1 >/dev/null
if ! cmp -s "$work/gen.csv" "$work/gen-d.csv" || ! cmp -s "$t" "$work/gen-d-trace.txt"; then
  echo "--dense changes the run"
  fail=1
fi
rm -f "$a" "$b" "$c" "$d" "$work/gen.csv" "$work/gen-d.csv" "$work/gen-d-trace.txt" "$t"
exit $fail
