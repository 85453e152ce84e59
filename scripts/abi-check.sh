#!/usr/bin/env bash
# The ABI guard: builds the library with debug information (preset abi) and
# compares its binary interface with the committed baseline
# abi/libdorva.so.<major>.abi. Additions (new functions, new variables) pass;
# any other change (a function removed, a parameter or a public structure
# changed, the SONAME changed) fails. A deliberate break needs a new major
# version, a new SONAME and a new baseline, in one commit:
#
#   scripts/abi-check.sh             compare with the baseline
#   scripts/abi-check.sh --update    write the baseline afresh from this tree
#   scripts/abi-check.sh --library FILE   compare FILE instead of a fresh build
set -euo pipefail
cd "$(dirname "$0")/.."

update=0 library=
while (($#)); do
  case "$1" in
    --update) update=1 ;;
    --library) library=$2; shift ;;
    *) echo "usage: scripts/abi-check.sh [--update] [--library FILE]" >&2; exit 2 ;;
  esac
  shift
done

if [[ -z $library ]]; then
  cmake --preset abi >/dev/null
  cmake --build --preset abi >/dev/null
  library=build/abi/libdorva.so
fi
soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
baseline=abi/$soname.abi

if ((update)); then
  abidw --headers-dir include/dorva --drop-private-types --no-corpus-path --no-comp-dir-path --short-locs \
    "$library" >"$baseline"
  echo "abi: wrote $baseline"
  exit 0
fi
if [[ ! -f $baseline ]]; then
  echo "abi: no baseline $baseline for SONAME $soname: a new major version needs a new baseline (--update)" >&2
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
abidiff --headers-dir2 include/dorva --drop-private-types "$baseline" "$library" >"$report" || status=$?
# abidiff's status: bit 1 an error of the tool, bit 2 usage, bit 4 some
# change, bit 8 an incompatible change. A change is allowed only when every
# count but the added ones is zero.
if ((status & 3)); then
  echo "abi: abidiff failed (status $status):" >&2
  cat "$report" >&2
  exit 1
fi
summary=$(grep -E 'changes summary' "$report" || true)
if ((status & 8)) || grep -qE '[1-9][0-9]* (Removed|Changed)' <<<"$summary" ||
   grep -qiE 'SONAME changed|ELF architecture changed' "$report"; then
  echo "abi: the binary interface of $soname changed in a way old hosts would break on:" >&2
  cat "$report" >&2
  exit 1
fi
if ((status & 4)); then
  echo "abi: additions only:"
  echo "$summary"
else
  echo "abi: $soname unchanged against $baseline"
fi
