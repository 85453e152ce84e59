#!/bin/sh
# A Windows binary of the build imports only DLLs that Windows itself ships:
# KERNEL32, the C runtime (msvcrt or ucrtbase), the api-ms-win-* sets, and
# the DLLs named after it (dorva.exe: dorva.dll beside it, SHELL32 for the
# wide command line). The C++ runtime, libgcc and winpthreads are linked in.
# Usage: imports_are_windows_own.sh FILE [DLL...]
set -eu
file=$1
shift
imports=$(i686-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p')
if [ -z "$imports" ]; then
  echo "$file: no import table found" >&2
  exit 1
fi
status=0
for dll in $imports; do
  lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
  case "$lower" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) continue ;;
  esac
  allowed=0
  for extra in "$@"; do
    [ "$lower" = "$(printf '%s' "$extra" | tr 'A-Z' 'a-z')" ] && allowed=1
  done
  if [ "$allowed" -eq 0 ]; then
    echo "$file imports $dll: not one of Windows' own DLLs, nor allowed here" >&2
    status=1
  fi
done
exit $status
