#!/usr/bin/env bash
# The cost of one call of DORVA through the 32-bit Windows DLL under Wine,
# beside the Linux shared object, measured by one small host of its own
# (bench/call_timing_host.c) built for each: the Linux build (x86-64), the
# same sources built for 32-bit Linux (what 32 bits alone cost), and
# dorva.dll under Wine. Each is run three times; the best is kept.
#   scripts/bench-windows.sh [CALLS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test bench
calls=${1:-2000000}
# The table of figures (docs/performance.md).
# shellcheck source=scripts/bench-common.sh
source scripts/bench-common.sh
figures_doc=1
trap write_figures EXIT
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target dorva dorva_call_timing_host >/dev/null
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j "$jobs" --target dorva call_timing_host >/dev/null

# 32-bit Linux: the library's own sources, compiled as the release build
# compiles them (its compile commands), for i386 with SSE2 arithmetic.
out=build/linux-x86-timing
mkdir -p "$out"
python3 - "$out" <<'PY'
import json, os, shlex, subprocess, sys
out = sys.argv[1]
for e in json.load(open("build/release/compile_commands.json")):
    args = e.get("arguments") or shlex.split(e["command"])
    target = args[args.index("-o") + 1]
    if not any(t in target for t in ("dorva_objects.dir", "dorva_real_text.dir", "dorva_host_rules.dir")):
        continue
    args[args.index("-o") + 1] = os.path.abspath(os.path.join(out, target.replace("/", "_")))
    subprocess.run([args[0], "-m32", "-msse2", "-mfpmath=sse"] + args[1:], cwd=e["directory"], check=True)
PY
g++ -m32 -shared -o "$out/libdorva.so.1" "$out"/*.o -Wl,--version-script=module/exports.map
gcc -m32 -O3 -msse2 -mfpmath=sse -Iinclude bench/call_timing_host.c -o "$out/call_timing_host" -ldl

best() {  # best NAME COMMAND...: the lowest of three runs, in ns per call
  local name=$1 b=""
  shift
  for _ in 1 2 3; do
    local ns
    ns=$("$@" | sed -n 's/^\([0-9.]*\) ns per call.*/\1/p')
    if [[ -z $b ]] || awk "BEGIN{exit !($ns < $b)}"; then b=$ns; fi
  done
  printf '%-34s %8s ns per call\n' "$name" "$b" >&2
  echo "$b"
}
linux64=$(best "Linux x86-64 (libdorva.so)" build/release/bench/dorva_call_timing_host build/release/libdorva.so.1 "$calls")
linux32=$(best "Linux i386 (libdorva.so, -m32)" "$out/call_timing_host" "$out/libdorva.so.1" "$calls")
windows=$(cd build/windows-x86 && best "Windows i386 (dorva.dll, Wine)" ../../scripts/wine.sh call_timing_host.exe dorva.dll "$calls")
awk -v w="$windows" -v l="$linux64" -v m="$linux32" \
  'BEGIN { printf "Windows / Linux x86-64: %.2f   Windows / Linux i386: %.2f   Linux i386 / x86-64: %.2f\n", w / l, w / m, m / l }'
figure "Windows under Wine" "a due call through dorva.dll against libdorva.so (x86-64)" "<= 1.5 x" \
  "$(awk -v w="$windows" -v l="$linux64" 'BEGIN { printf "%.0f ns against %.0f ns = %.2f x", w, l, w / l }')" \
  "$(awk -v w="$windows" -v l="$linux64" 'BEGIN { print (w / l <= 1.5) ? 1 : 0 }')"
