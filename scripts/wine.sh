#!/usr/bin/env bash
# Runs a Windows program of the windows-x86 build under Wine, in the
# project's own 32-bit prefix (build/wine-prefix), quietly and without
# fetching anything; the exit status is the program's. The prefix is made
# on first use, once, even when several tests start together.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wine-prefix}"
# Quiet unless the caller asks for channels (DORVA_WINE_DEBUG=warn+heap:
# the heap checked on every call, freed blocks filled with a pattern).
export WINEDEBUG="${DORVA_WINE_DEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
# Wine turns Unix file names and arguments into Windows ones through the
# locale's character set; with no locale set (a bare environment, a fresh
# machine) that is ASCII and every non-ASCII name is mangled.
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot --init >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
