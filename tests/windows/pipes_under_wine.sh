#!/usr/bin/env bash
# dorva.exe reading its scenario from a pipe gives the Linux build's
# results, every time:
# - a FIFO named on the command line, its writer started first, whatever
#   the FIFO's name (a name not ending in .json is no store to create),
#   the results written over those of the try before: the checks of the
#   names given must not open the FIFO, since a reader that opens and
#   closes it before the real read lets the writer's bytes go with it
#   (most of the time, not always: each try is made several times);
# - "-" as standard input, a pipe or a file, for every command that reads
#   a scenario: the Linux build's output for the same command line, and a
#   file named "-" beside it not read.
# Usage: pipes_under_wine.sh DORVA_EXE LINUX_BUILD SOURCE_DIR WORKDIR
set -euo pipefail
exe=$1 linux=$2 src=$3 work=$4
dorva="$linux/cli/dorva"
[[ -x $dorva ]] || { echo "missing $dorva: build the release preset first" >&2; exit 1; }
wine() { "$src/scripts/wine.sh" "$exe" "$@"; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$src/examples/payroll-june.json" june.json
"$dorva" run june.json --output linux.csv 2>/dev/null
fail=0
problem() {
  echo "FAIL: $*" >&2
  fail=1
}

# ---- A FIFO named on the command line ----
: >win.csv
for name in june.fifo.json june.fifo; do
  mkfifo "$name"
  for try in 1 2 3 4 5; do
    timeout 60 cat june.json >"$name" &
    writer=$!
    got=0
    wine run "$name" --output win.csv 2>win.err || got=$?
    # A writer the run never read from would wait for its reader forever.
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    if [[ $got -ne 0 ]] || ! cmp -s linux.csv win.csv; then
      problem "$name, try $try: exit status $got: $(tr -d '\r' <win.err)"
    fi
  done
done

# ---- "-": standard input ----
echo "not a scenario" >./-
for command in "run -" "check -" "schedule - --periods 2" "explain - --employee E1001" "diff - june.json"; do
  read -ra args <<<"$command"
  want=0
  "$dorva" "${args[@]}" <june.json >linux.out 2>/dev/null || want=$?
  for from in pipe file; do
    got=0
    if [[ $from == pipe ]]; then
      cat june.json | wine "${args[@]}" >win.out 2>win.err || got=$?
    else
      wine "${args[@]}" <june.json >win.out 2>win.err || got=$?
    fi
    [[ $got -eq $want ]] || problem "$command from a $from: exit status $got, expected $want: $(tr -d '\r' <win.err)"
    tr -d '\r' <win.out | cmp -s linux.out - || problem "$command from a $from: the output differs"
  done
done

exit $fail
