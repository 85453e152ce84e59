#!/usr/bin/env bash
# dorva.exe under Wine against the Linux build's dorva, on the same files:
# - byte for byte the same results, trace and loans-out for the examples and
#   for a generated scenario of 10 000 loans with every trace switch on, and
#   the same results on standard output;
# - the same findings of dorva check, line for line;
# - UTF-8 file names kept as they are;
# - the same refusals: a missing scenario and invalid ones, the options of
#   a store given with a scenario file (exit 2, the same message, nothing
#   written), targets that cannot be written (exit 1, the
#   same message, nothing left behind);
# - --stream-limit taken as a 64-bit size (2G, 4G, 1T);
# - a scenario too large for the 32-bit program refused with exit 2 and a
#   message naming the limit.
# Usage: same_as_linux.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR WORKDIR
set -euo pipefail
win=$1 linux=$2 src=$3 work=$4
exe="$win/dorva.exe"
dorva="$linux/cli/dorva"
gen="$linux/bench/dorva_scenario_gen"
for f in "$dorva" "$gen"; do
  [[ -x $f ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
done
wine() { "$src/scripts/wine.sh" "$exe" "$@"; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail=0
problem() {
  echo "FAIL: $*" >&2
  fail=1
}

# ---- The same outputs ----
cp "$src"/examples/*.json .
"$gen" --loans 10000 --seed 11 --trace --output generated.json
scenarios=(*.json)
for s in "${scenarios[@]}"; do
  n=${s%.json}
  "$dorva" run "$s" --output "linux-$n.csv" --trace "linux-$n.trace" --loans-out "linux-$n.after"
  wine run "$s" --output "win-$n.csv" --trace "win-$n.trace" --loans-out "win-$n.after" ||
    problem "$s: dorva.exe exit status $?"
  for kind in csv trace after; do
    cmp "linux-$n.$kind" "win-$n.$kind" || problem "$s: the $kind output differs"
  done
done
[[ $(wc -l <linux-generated.trace) -gt 10000 ]] || problem "the generated run wrote too short a trace"
wine run payroll-june.json >win-stdout.csv || problem "results on standard output: exit status $?"
cmp linux-payroll-june.csv win-stdout.csv || problem "the results on standard output differ"
# A stream's limit is a 64-bit size on the 32-bit program too: the default,
# and sizes of 4 GiB and more, are taken.
for limit in 2G 4G 1T; do
  got=0
  wine run payroll-june.json --stream-limit "$limit" --output "win-limit-$limit.csv" 2>limit.err || got=$?
  [[ $got -eq 0 ]] || problem "--stream-limit $limit: exit status $got: $(cat limit.err)"
  cmp -s linux-payroll-june.csv "win-limit-$limit.csv" || problem "--stream-limit $limit: the results differ"
done

# ---- The same findings of dorva check ----
for s in payroll-june.json generated.json; do
  got=0
  "$dorva" check "$s" >"linux-$s.check" || got=$?
  [[ $got -eq 3 ]] || problem "check $s: Linux exit status $got, expected 3"
  got=0
  wine check "$s" >"win-$s.check" || got=$?
  [[ $got -eq 3 ]] || problem "check $s: dorva.exe exit status $got, expected 3"
  tr -d '\r' <"win-$s.check" | cmp -s "linux-$s.check" - || problem "check $s: the findings differ"
done

# ---- UTF-8 file names ----
cp payroll-june.json "nómina-€.json"
wine run "nómina-€.json" --output "résultats-ñ.csv" || problem "UTF-8 names: exit status $?"
cmp linux-payroll-june.csv "résultats-ñ.csv" || problem "UTF-8 names: the output is not where its name says"

# ---- The same refusals ----
# refused CASE STATUS ARGS...: both builds exit with STATUS and the same
# message, and leave nothing in out/.
refused() {
  local name=$1 status=$2
  shift 2
  rm -rf out && mkdir out
  local got=0
  "$dorva" "$@" >/dev/null 2>linux.err || got=$?
  [[ $got -eq $status ]] || problem "$name: Linux exit status $got, expected $status"
  got=0
  wine "$@" >/dev/null 2>win.err || got=$?
  [[ $got -eq $status ]] || problem "$name: dorva.exe exit status $got, expected $status"
  # The console's line ends are the platform's own.
  tr -d '\r' <win.err >win.err.lf
  cmp -s linux.err win.err.lf || problem "$name: messages differ: $(cat linux.err) / $(cat win.err.lf)"
  [[ -z $(ls -A out) ]] || problem "$name: left behind in out/: $(ls -A out)"
}
printf '{"loans": [{"MSP": {"EMPLEADO": "E1", "F_Prestamo": "2026-02-30"}}]}' >bad-date.json
printf '{"loans": [{"MSP": {"EMPLEADO": "E1", "Cuota": 1}, "CMP": {"Cpto_K": "K1"}, "saldo": 3}]}' >unknown-key.json
printf '{"loans": [\n  {"MSP": {"EMPLEADO": "E1",}}\n]}' >syntax.json
printf '{"loans": [{"MSP": {"Pag_Interes": "AV"}}]}' >too-long.json
refused "missing scenario" 2 run missing.json --output out/r.csv
refused "impossible date" 2 run bad-date.json --output out/r.csv --trace out/t.txt
refused "unknown key" 2 run unknown-key.json --output out/r.csv
refused "syntax error" 2 run syntax.json --output out/r.csv
refused "text too long" 2 run too-long.json --output out/r.csv --loans-out out/a.json
# A store's options given with a scenario file: the one check of the
# request, on both platforms.
refused "--next of a scenario file" 2 run payroll-june.json --next --output out/r.csv
refused "--period of a scenario file" 2 run payroll-june.json --period 2026-06-01 --output out/r.csv
refused "--replace of a scenario file" 2 run payroll-june.json --period 2026-06-01 --replace --output out/r.csv
refused "import of one operand" 2 import payroll-june.json
refused "no such directory" 1 run payroll-june.json --output out/missing/r.csv
refused "one new file by two names" 2 run payroll-june.json --output out/r.csv --trace out/./r.csv
# Names that differ in case only are one file on Windows alone.
rm -rf out && mkdir out
got=0
wine run payroll-june.json --output out/r.csv --trace out/R.CSV >/dev/null 2>case.err || got=$?
[[ $got -eq 2 ]] || problem "one file by names that differ in case: exit status $got, expected 2"
grep -q "^dorva: --output and --trace name the same file" case.err ||
  problem "one file by names that differ in case: message $(cat case.err)"
[[ -z $(ls -A out) ]] || problem "one file by names that differ in case: left behind in out/: $(ls -A out)"
mkdir -p out-dir
refused "trace to a directory" 1 run payroll-june.json --output out/r.csv --trace out-dir
refused "loans-out to a directory" 1 run payroll-june.json --output out/r.csv --trace out/t.txt --loans-out out-dir
# A URI given as an output's name: refused on both, its password in no
# message (the reasons the systems give differ).
uri='postgresql://payroll:Zx9Kq7Wv@127.0.0.1:1/payk'
for option in --output --trace --loans-out; do
  got=0
  "$dorva" run payroll-june.json "$option" "$uri" >/dev/null 2>linux.err || got=$?
  [[ $got -eq 1 ]] || problem "$option URI: Linux exit status $got, expected 1"
  got=0
  wine run payroll-june.json "$option" "$uri" >/dev/null 2>win.err || got=$?
  [[ $got -eq 1 ]] || problem "$option URI: dorva.exe exit status $got, expected 1"
  for err in linux.err win.err; do
    grep -q "cannot create postgresql://payroll:\*\*\*@" $err || problem "$option URI: $err: $(cat $err)"
    ! grep -q Zx9Kq7Wv $err || problem "$option URI: the password in $err: $(cat $err)"
  done
done

# ---- Too large for the 32-bit program (a sparse file) ----
rm -rf out && mkdir out
truncate -s 600M huge.json
got=0
wine run huge.json --output out/r.csv 2>huge.err || got=$?
[[ $got -eq 2 ]] || problem "a scenario above the limit: exit status $got, expected 2"
grep -q "^dorva: huge.json: too large for the 32-bit program: 629145600 bytes, it reads at most 536870912 bytes (512 MiB)" huge.err ||
  problem "a scenario above the limit: message $(cat huge.err)"
[[ -z $(ls -A out) ]] || problem "a scenario above the limit: left behind in out/: $(ls -A out)"
rm -f huge.json

exit $fail
