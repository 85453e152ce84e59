#!/usr/bin/env bash
# The bash completion of dorva, as bash calls it: commands, options, the
# files of each kind, an option's choices and a store's periods.
#   completion_test.sh DORVA COMPLETION EXAMPLES_DIR
set -euo pipefail
dorva=$(realpath "$1") completion=$(realpath "$2") examples=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/dorva-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p bin periods
ln -s "$dorva" bin/dorva
export PATH=$work/bin:$PATH
cp "$examples/payroll-june.json" june.json
cp june.json JULY.JSON
echo "not a scenario" >notes.txt
dorva import -q june.json payroll.db
cp payroll.db archive
# shellcheck source=/dev/null
source "$completion"

# What bash offers for the words of LINE, the last one being completed;
# sorted, one line.
offers() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _dorva
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failed=0
expect() {
  local got
  got=$(offers "$1")
  if [[ $got != "$2" ]]; then
    echo "completion: '$1' offers '$got', not '$2'" >&2
    failed=1
  fi
}
expect "dorva r" "run"
expect "dorva s" "schedule show statement"
expect "dorva help ve" "verify"
expect "dorva --v" "--version"
expect "dorva run --out" "--output"
expect "dorva run june.json --fi" "--final-installment"
expect "dorva schedule june.json --lo" "--loan"
expect "dorva run june.json --final-installment " "off on"
expect "dorva check june.json --format " "json text"
expect "dorva run june.json --every h" "half-month"
# Operands by kind: scenarios and stores where either is taken, a store
# whatever its name, a scenario whatever the case of .json.
expect "dorva run " "JULY.JSON archive bin/ june.json payroll.db periods/"
expect "dorva import " "JULY.JSON bin/ june.json periods/"
expect "dorva import june.json " "archive bin/ payroll.db periods/"
expect "dorva export payroll.db " "JULY.JSON bin/ june.json periods/"
expect "dorva backup payroll.db n" "notes.txt"
expect "dorva run june.json -o n" "notes.txt"
expect "dorva schedule june.json --scenarios p" "periods"
# A store's periods.
expect "dorva run payroll.db --period " "2026-06-01"
expect "dorva check archive --period 2026" "2026-06-01"
expect "dorva run june.json --period " ""
((failed == 0)) && echo "completion: every case offers what it should"
exit "$failed"
