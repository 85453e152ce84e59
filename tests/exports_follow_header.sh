#!/bin/sh
# The shared library exports exactly the functions that dorva.h declares
# with DORVA_API, nothing more and nothing less.
# Usage: exports_follow_header.sh include/dorva/dorva.h libdorva.so
set -eu
header=$1
library=$2
declared=$(sed -n 's/^DORVA_API .*DORVA_CALL \([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | LC_ALL=C sort)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | LC_ALL=C sort)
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
