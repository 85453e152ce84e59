#!/bin/sh
# The shared library exports exactly the functions that dorva.h declares
# with DORVA_API, nothing more and nothing less, by their plain names: the
# dynamic symbols of libdorva.so (nm -D), the export table of dorva.dll
# (objdump -p).
# Usage: exports_follow_header.sh include/dorva/dorva.h libdorva.so|dorva.dll
set -eu
header=$1
library=$2
declared=$(sed -n 's/^DORVA_API .*DORVA_CALL \([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | LC_ALL=C sort)
case "$library" in
  *.dll)
    exported=$(i686-w64-mingw32-objdump -p "$library" |
      sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | LC_ALL=C sort) ;;
  *) exported=$(nm -D --defined-only "$library" | awk '{print $3}' | LC_ALL=C sort) ;;
esac
if [ -z "$declared" ]; then
  echo "no DORVA_API declaration found in $header" >&2
  exit 1
fi
if [ "$declared" != "$exported" ]; then
  echo "declared in $header:" >&2
  echo "$declared" >&2
  echo "exported by $library:" >&2
  echo "$exported" >&2
  exit 1
fi
