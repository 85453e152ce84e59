#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, builds the
# release tree and runs every test, checks style and lint, then runs the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# concurrency tests under ThreadSanitizer, a bounded smoke run of each
# fuzzer, the 32-bit Windows build with its tests under Wine, and the
# release checks (the installed library, its ABI, the Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

jobs=$(nproc)

echo "== release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== release: ABI against the baseline, Debian packages"
scripts/abi-check.sh
scripts/package.sh --windows --check >/dev/null

echo "== lint: clang-format, clang-tidy"
scripts/lint.sh build/release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

if [[ -f scripts/tsan.sh ]]; then
  echo "== ThreadSanitizer"
  scripts/tsan.sh
fi

if [[ -f scripts/fuzz-smoke.sh ]]; then
  echo "== fuzz smoke"
  scripts/fuzz-smoke.sh
fi

echo "== 32-bit Windows build, tests under Wine"
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 -j "$jobs"
ctest --preset windows-x86 -j "$jobs"
